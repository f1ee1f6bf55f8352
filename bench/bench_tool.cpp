// The benchmark scripts' helper.
//
//   brelvane_bench_tool write DIR             writes DIR/typical.mus and DIR/large.mus
//   brelvane_bench_tool buffer-kb FILE        prints the track capacity in KB that FILE needs
//   brelvane_bench_tool convert FILE [KB [N]] converts FILE in memory N times (default 1) with
//                                             buffer_kb KB; prints the figures and a checksum
//   brelvane_bench_tool sweep COUNT           converts COUNT varied and damaged scores with
//                                             varied options; one line of figures per score
//   brelvane_bench_tool folder DIR COUNT      writes COUNT scores of 10 to 65 KB on 4 to 16
//                                             channels into DIR (song0001.mus, ...)
//   brelvane_bench_tool wads DIR COUNT PER    writes COUNT WADs into DIR, each with PER such
//                                             scores among a few lumps that are not music
//
// `convert` is what the instruction count runs under callgrind; `convert` and `sweep` print
// lines to compare between two builds of the library, which must agree byte for byte.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "score_generator.hpp"

namespace {

using brelvane::ConversionOptions;
using brelvane::ConversionResult;
using brelvane::bench::checksum;

// Reads the whole file into a vector of exactly its size, as the command line does: growing
// the vector as it reads would free large blocks, which moves the allocator's threshold for
// mapping blocks of their own and so changes how the track buffers grow afterwards.
bool read_file(const char* path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  bytes.resize(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(in);
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

void print_result(const char* label, const ConversionResult& result) {
  std::printf("%s status=%s offset=%zu truncated=%d ticks=%" PRIu32 " saved=%" PRIu32
              " tracks=%u in=%" PRIu64 " out=%" PRIu64 " checksum=%016" PRIx64 "\n",
              label, brelvane::status_name(result.status), result.error_offset,
              result.truncated ? 1 : 0, result.elapsed_ticks, result.saved_status_bytes,
              static_cast<unsigned>(result.track_count), result.input_size, result.output_size,
              checksum(result.bytes));
}

int write_scores(const char* dir) {
  for (const brelvane::bench::ScoreShape& shape :
       {brelvane::bench::typical_score, brelvane::bench::large_score}) {
    const std::string path = std::string(dir) + "/" + shape.name + ".mus";
    if (!write_file(path, brelvane::bench::generate_score(shape))) {
      std::printf("cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

// The shape of the `index`th score of a folder: 10 to 65 KB of events on 4 to 16 channels.
brelvane::bench::ScoreShape folder_shape(std::uint64_t index) {
  const std::uint64_t mixed = index * 0x9E3779B97F4A7C15ull;
  brelvane::bench::ScoreShape shape;
  shape.name = "folder";
  shape.event_bytes = (10 + (mixed >> 20) % 56) * 1024;
  shape.melodic_channels = 3 + static_cast<int>((mixed >> 40) % 13);
  shape.percussion = true;
  shape.seed = 0x5eed1000 + index;
  return shape;
}

std::string numbered(const char* stem, std::uint64_t number, const char* extension) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%04llu%s", stem, static_cast<unsigned long long>(number),
                extension);
  return name;
}

int write_folder(const char* dir, long count) {
  for (long index = 1; index <= count; ++index) {
    const auto number = static_cast<std::uint64_t>(index);
    const std::string path = std::string(dir) + "/" + numbered("song", number, ".mus");
    if (!write_file(path, brelvane::bench::generate_score(folder_shape(number)))) return 1;
  }
  return 0;
}

void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A PWAD: the header, the lumps' data, then the directory.
std::vector<std::uint8_t> make_wad(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& lumps) {
  std::vector<std::uint8_t> wad = {'P', 'W', 'A', 'D', 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::uint32_t> offsets;
  for (const auto& [name, data] : lumps) {
    offsets.push_back(static_cast<std::uint32_t>(wad.size()));
    wad.insert(wad.end(), data.begin(), data.end());
  }
  const auto directory = static_cast<std::uint32_t>(wad.size());
  put32(wad, 4, static_cast<std::uint32_t>(lumps.size()));
  put32(wad, 8, directory);
  for (std::size_t index = 0; index < lumps.size(); ++index) {
    const std::size_t entry = wad.size();
    wad.resize(entry + 16, 0);
    put32(wad, entry, offsets[index]);
    put32(wad, entry + 4, static_cast<std::uint32_t>(lumps[index].second.size()));
    const std::string& name = lumps[index].first;
    std::copy(name.begin(),
              name.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(name.size(), 8)),
              wad.begin() + static_cast<std::ptrdiff_t>(entry + 8));
  }
  return wad;
}

int write_wads(const char* dir, long count, long per_wad) {
  for (long wad = 1; wad <= count; ++wad) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> lumps;
    lumps.emplace_back("PLAYPAL", std::vector<std::uint8_t>(10752, 7));
    for (long song = 1; song <= per_wad; ++song) {
      const auto number = static_cast<std::uint64_t>(wad * 1000 + song);
      lumps.emplace_back(numbered("D_", static_cast<std::uint64_t>(song), ""),
                         brelvane::bench::generate_score(folder_shape(number)));
      lumps.emplace_back(numbered("MAP", static_cast<std::uint64_t>(song), ""),
                         std::vector<std::uint8_t>(2048, 1));
    }
    const std::string path =
        std::string(dir) + "/" + numbered("game", static_cast<std::uint64_t>(wad), ".wad");
    if (!write_file(path, make_wad(lumps))) return 1;
  }
  return 0;
}

int print_buffer_kb(const char* path) {
  std::vector<std::uint8_t> mus;
  if (!read_file(path, mus)) return 1;
  ConversionOptions options;
  options.track_buffer_kb = brelvane::max_track_buffer_kb;
  const ConversionResult result = brelvane::convert_mus(mus, options);
  if (result.status != brelvane::ConversionStatus::Ok) return 1;
  std::printf("%d\n", brelvane::bench::largest_track_kb(result.bytes));
  return 0;
}

int convert(const char* path, std::uint32_t buffer_kb, long repeat) {
  std::vector<std::uint8_t> mus;
  if (!read_file(path, mus)) return 1;
  ConversionOptions options;
  if (buffer_kb != 0) options.track_buffer_kb = buffer_kb;
  ConversionResult result;
  for (long run = 0; run < repeat; ++run) result = brelvane::convert_mus(mus, options);
  print_result(path, result);
  return result.status == brelvane::ConversionStatus::Ok ? 0 : 1;
}

// A small score, then damage of one kind or another, then options of one kind or another.
int sweep(long count) {
  for (long index = 0; index < count; ++index) {
    std::uint64_t state = 0xC0FFEE + static_cast<std::uint64_t>(index) * 0x9E3779B97F4A7C15ull;
    auto roll = [&](std::uint64_t bound) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return state % bound;
    };
    const brelvane::bench::ScoreShape shape{"sweep", roll(4000), static_cast<int>(roll(16)),
                                            roll(2) == 0, state};
    std::vector<std::uint8_t> mus = brelvane::bench::generate_score(shape);

    const std::uint64_t damage = roll(8);
    if (damage == 1 || damage == 2) {  // random bytes anywhere after the signature
      for (std::uint64_t flips = 1 + roll(8); flips > 0; --flips) {
        mus[4 + roll(mus.size() - 4)] = static_cast<std::uint8_t>(roll(256));
      }
    } else if (damage == 3) {  // cut anywhere, also inside the header
      mus.resize(roll(mus.size() + 1));
    } else if (damage == 4) {  // a delay too long for a MIDI delta
      const std::size_t at = 16 + roll(mus.size() - 16);
      mus.insert(mus.begin() + static_cast<std::ptrdiff_t>(at),
                 {0x80 | 0x10, 60, 0xFF, 0xFF, 0xFF, 0x7F});
    } else if (damage == 5) {  // the header's fields
      mus[6] = static_cast<std::uint8_t>(roll(256));
      mus[8] = static_cast<std::uint8_t>(roll(18));
    }

    ConversionOptions options;
    static constexpr std::uint32_t capacities[] = {64, 1, 2, 3, 128};
    options.track_buffer_kb = capacities[roll(5)];
    options.running_status = roll(4) != 0;
    options.format0 = roll(4) == 0;
    options.loop = roll(3) == 0;
    options.tick_rate = roll(3) == 0 ? static_cast<std::uint32_t>(1 + roll(200)) : 0;
    options.ticks_per_quarter = static_cast<std::uint16_t>(roll(3) == 0 ? 1 + roll(999) : 89);
    const std::string label = "case " + std::to_string(index);
    print_result(label.c_str(), brelvane::convert_mus(mus, options));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "write" && argc == 3) return write_scores(argv[2]);
  if (command == "buffer-kb" && argc == 3) return print_buffer_kb(argv[2]);
  if (command == "folder" && argc == 4) return write_folder(argv[2], std::atol(argv[3]));
  if (command == "wads" && argc == 5) {
    return write_wads(argv[2], std::atol(argv[3]), std::atol(argv[4]));
  }
  if (command == "convert" && argc >= 3 && argc <= 5) {
    const auto buffer_kb = static_cast<std::uint32_t>(argc > 3 ? std::atol(argv[3]) : 0);
    return convert(argv[2], buffer_kb, argc > 4 ? std::atol(argv[4]) : 1);
  }
  if (command == "sweep" && argc == 3) return sweep(std::atol(argv[2]));
  std::printf(
      "usage: brelvane_bench_tool write DIR | buffer-kb FILE | convert FILE [KB [N]] | "
      "sweep COUNT\n");
  return 2;
}
