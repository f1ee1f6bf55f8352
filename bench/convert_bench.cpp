// Conversion speed against the speed of memory, in one run.
//
//   convert/<score>     brelvane::convert_mus of the whole score, bytes/s of MUS input
//   memcpy/<score>      copying the same number of bytes into a buffer already in use
//   read_bytes/<score>  reading the same bytes one at a time through the library's byte reader
//
// Each benchmark is repeated; at the end a table gives, per score, the best bytes/s of each and
// the ratio of the conversion's time to the two baselines.  The large score is converted with
// the track capacity (`buffer_kb`) that its largest track needs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "common/byte_reader.hpp"
#include "score_generator.hpp"

namespace {

struct BenchScore {
  std::vector<std::uint8_t> mus;
  brelvane::ConversionOptions options;
};

BenchScore make_bench_score(const brelvane::bench::ScoreShape& shape) {
  BenchScore score;
  score.mus = brelvane::bench::generate_score(shape);
  brelvane::ConversionOptions roomy;
  roomy.track_buffer_kb = brelvane::max_track_buffer_kb;
  const brelvane::ConversionResult result = brelvane::convert_mus(score.mus, roomy);
  score.options.track_buffer_kb =
      static_cast<std::uint32_t>(std::max(64, brelvane::bench::largest_track_kb(result.bytes)));
  return score;
}

const BenchScore& bench_score(const std::string& name) {
  static const BenchScore typical = make_bench_score(brelvane::bench::typical_score);
  static const BenchScore large = make_bench_score(brelvane::bench::large_score);
  return name == "typical" ? typical : large;
}

void set_processed(benchmark::State& state, const BenchScore& score) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(score.mus.size()));
  state.counters["input_bytes"] = static_cast<double>(score.mus.size());
}

void convert_score(benchmark::State& state, const std::string& name) {
  const BenchScore& score = bench_score(name);
  for (auto _ : state) {
    brelvane::ConversionResult result = brelvane::convert_mus(score.mus, score.options);
    if (result.status != brelvane::ConversionStatus::Ok) {
      state.SkipWithError(brelvane::status_name(result.status));
      break;
    }
    benchmark::DoNotOptimize(result.bytes.data());
  }
  set_processed(state, score);
  state.counters["buffer_kb"] = score.options.track_buffer_kb;
}

void copy_bytes(benchmark::State& state, const std::string& name) {
  const BenchScore& score = bench_score(name);
  std::vector<std::uint8_t> copy(score.mus.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), score.mus.data(), score.mus.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  set_processed(state, score);
}

void read_bytes(benchmark::State& state, const std::string& name) {
  const BenchScore& score = bench_score(name);
  for (auto _ : state) {
    brelvane::ByteReader in = brelvane::make_reader(score.mus);
    unsigned sum = 0;
    for (int byte = brelvane::read_byte(in); byte >= 0; byte = brelvane::read_byte(in)) {
      sum += static_cast<unsigned>(byte);
      benchmark::DoNotOptimize(sum);  // one byte at a time: no vectorised sum
    }
  }
  set_processed(state, score);
}

// Google Benchmark reports through a reporter class; this one prints the usual console output
// and remembers, for the closing table, the best bytes/s of the repetitions of every benchmark
// (or their median, when only the aggregates are reported).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
      const auto found = run.counters.find("bytes_per_second");
      if (found == run.counters.end()) continue;
      Figure& figure = figures_[run.run_name.function_name];
      if (median) {
        figure.median = found->second;
      } else {
        figure.best = std::max(figure.best, static_cast<double>(found->second));
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const bool best = !figures_.empty() && figures_.begin()->second.best > 0;
    std::printf("\n%s of the repetitions, bytes of MUS input per second:\n",
                best ? "best" : "median");
    for (const char* score : {"typical", "large"}) {
      const double convert = rate("convert/", score, best);
      const double copy = rate("memcpy/", score, best);
      const double read = rate("read_bytes/", score, best);
      if (convert <= 0) continue;
      std::printf(
          "  %-8s convert %7.3f GB/s   memcpy %7.3f GB/s (x%.2f)   read bytes %7.3f GB/s "
          "(x%.2f)\n",
          score, convert / 1e9, copy / 1e9, copy / convert, read / 1e9, read / convert);
    }
    std::printf("  (xN: the conversion takes N times as long as the baseline)\n");
  }

 private:
  struct Figure {
    double best = 0;
    double median = 0;
  };
  double rate(const char* kind, const char* score, bool best) const {
    const auto found = figures_.find(std::string(kind) + score);
    if (found == figures_.end()) return 0.0;
    return best ? found->second.best : found->second.median;
  }
  std::map<std::string, Figure> figures_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const std::string score : {"typical", "large"}) {
    const int repetitions = 7;
    benchmark::RegisterBenchmark(("convert/" + score).c_str(), convert_score, score)
        ->Repetitions(repetitions)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("memcpy/" + score).c_str(), copy_bytes, score)
        ->Repetitions(repetitions)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("read_bytes/" + score).c_str(), read_bytes, score)
        ->Repetitions(repetitions)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
