#include "audio/opus_encoder.hpp"

#include <opus/opusenc.h>

#include <array>
#include <new>
#include <string_view>

namespace brelvane {

namespace {

// The Ogg page (every number little-endian):
//   0 "OggS", 4 version 0, 5 flags, 6 granule position (8), 14 serial number (4),
//   18 page number (4), 22 CRC-32 of the page with this field 0 (4), 26 segment count,
//   27 the segments' lengths (a packet ends at a length under 255), then the data.
constexpr std::size_t page_crc_at = 22;
constexpr std::size_t page_segments_at = 26;
constexpr std::size_t page_header_size = 27;
// The identification header: "OpusHead", version, channels, pre-skip (2), input rate (4), the
// output gain (2), mapping family.
constexpr std::size_t head_gain_at = 16;
constexpr std::size_t id_header_size = 19;
constexpr std::string_view id_magic = "OpusHead";
// The Ogg stream's serial number: a file holds one stream, so any number serves, and a fixed one
// makes the same song always give the same file (libopusenc would pick one at random).
constexpr int stream_serial = 0x42726C76;  // "Brlv"
constexpr std::string_view tags_magic = "OpusTags";

// Ogg's CRC-32: polynomial 0x04C11DB7, most significant bit first, starting from 0.
constexpr std::array<std::uint32_t, 256> crc_table = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 0x80000000u) != 0 ? (value << 1) ^ 0x04C11DB7u : value << 1;
    }
    table[i] = value;
  }
  return table;
}();

std::uint32_t ogg_crc(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0;
  for (const std::uint8_t byte : bytes) crc = (crc << 8) ^ crc_table[((crc >> 24) ^ byte) & 0xFF];
  return crc;
}

struct Page {
  std::size_t at = 0;    // its first byte
  std::size_t data = 0;  // where its data begins
  std::size_t size = 0;  // of the whole page
  bool ends_packet = false;
};

// The page at `at`, or false when `bytes` do not hold a whole one there.
bool read_page(std::span<const std::uint8_t> bytes, std::size_t at, Page& page) {
  if (bytes.size() - at < page_header_size || bytes[at] != 'O' || bytes[at + 1] != 'g' ||
      bytes[at + 2] != 'g' || bytes[at + 3] != 'S') {
    return false;
  }
  const std::size_t segments = bytes[at + page_segments_at];
  if (bytes.size() - at < page_header_size + segments) return false;
  std::size_t data_size = 0;
  for (std::size_t i = 0; i < segments; ++i) data_size += bytes[at + page_header_size + i];
  page.at = at;
  page.data = at + page_header_size + segments;
  page.size = page_header_size + segments + data_size;
  page.ends_packet = segments > 0 && bytes[page.data - 1] < 255;
  return page.size <= bytes.size() - at;
}

void seal_page(std::vector<std::uint8_t>& bytes, const Page& page) {
  for (std::size_t i = 0; i < 4; ++i) bytes[page.at + page_crc_at + i] = 0;
  const std::uint32_t crc = ogg_crc({bytes.data() + page.at, page.size});
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[page.at + page_crc_at + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  }
}

bool begins_with(std::span<const std::uint8_t> bytes, std::string_view text) {
  return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

std::uint32_t get32(const std::uint8_t* at) {
  return at[0] | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
         (std::uint32_t{at[3]} << 24);
}

struct EncoderDeleter {
  void operator()(OggOpusEnc* encoder) const { ope_encoder_destroy(encoder); }
};
struct CommentsDeleter {
  void operator()(OggOpusComments* comments) const { ope_comments_destroy(comments); }
};

}  // namespace

struct OpusState {
  std::unique_ptr<OggOpusEnc, EncoderDeleter> encoder;
  OpusSettings settings;
  std::vector<TagField> comments;
  std::vector<std::uint8_t>* out = nullptr;  // where the callback appends, during a call
  bool starting = true;                      // the header pages are being written, into `head`
  bool out_of_memory = false;
  std::uint64_t frames = 0;
  OpusHead head;
};

namespace {

int write_pages(void* user, const unsigned char* bytes, opus_int32 length) {
  OpusState& state = *static_cast<OpusState*>(user);
  std::vector<std::uint8_t>* into = state.starting ? &state.head.pages : state.out;
  if (into == nullptr) return 1;  // outside a call: an encoder given up
  try {
    into->insert(into->end(), bytes, bytes + length);
  } catch (const std::bad_alloc&) {
    state.out_of_memory = true;
    return 1;
  }
  return 0;
}

int close_stream(void*) {
  return 0;
}

// libopus's name for a packet length in milliseconds; 0 for one it has none for.
int frame_duration(int milliseconds) {
  switch (milliseconds) {
    case 10: return OPUS_FRAMESIZE_10_MS;
    case 20: return OPUS_FRAMESIZE_20_MS;
    case 40: return OPUS_FRAMESIZE_40_MS;
    case 60: return OPUS_FRAMESIZE_60_MS;
    case 80: return OPUS_FRAMESIZE_80_MS;
    case 100: return OPUS_FRAMESIZE_100_MS;
    case 120: return OPUS_FRAMESIZE_120_MS;
    default: return 0;
  }
}

OpusStatus failure(const OpusState& state) {
  return state.out_of_memory ? OpusStatus::out_of_memory : OpusStatus::encoder_error;
}

}  // namespace

OggOpusEncoder::OggOpusEncoder() = default;
OggOpusEncoder::~OggOpusEncoder() = default;

OpusStatus OggOpusEncoder::start(const OpusSettings& settings, std::span<const TagField> comments,
                                 std::vector<std::uint8_t>& out) {
  state_.reset();
  if (settings.bitrate < opus_min_bitrate || settings.bitrate > opus_max_bitrate ||
      settings.complexity < 0 || settings.complexity > 10 ||
      frame_duration(settings.frame_ms) == 0) {
    return OpusStatus::bad_settings;
  }
  try {
    auto state = std::make_unique<OpusState>();
    state->settings = settings;
    state->comments.assign(comments.begin(), comments.end());
    const std::unique_ptr<OggOpusComments, CommentsDeleter> none(ope_comments_create());
    if (!none) return OpusStatus::out_of_memory;
    const OpusEncCallbacks callbacks = {write_pages, close_stream};
    int error = OPE_OK;
    state->encoder.reset(ope_encoder_create_callbacks(&callbacks, state.get(), none.get(),
                                                      opus_sample_rate, 2, 0, &error));
    if (!state->encoder || error != OPE_OK) {
      return error == OPE_ALLOC_FAIL ? OpusStatus::out_of_memory : OpusStatus::encoder_error;
    }
    // The comment header is written by libopusenc empty, with room for the comments and more,
    // and then again here with them.
    OggOpusEnc* encoder = state->encoder.get();
    const auto room = static_cast<int>(vorbis_comments_size("", comments) + opus_spare_room);
    if (ope_encoder_ctl(encoder, OPUS_SET_BITRATE(settings.bitrate)) != OPE_OK ||
        ope_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(settings.complexity)) != OPE_OK ||
        ope_encoder_ctl(encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_MUSIC)) != OPE_OK ||
        ope_encoder_ctl(encoder, OPE_SET_SERIALNO(stream_serial)) != OPE_OK ||
        ope_encoder_ctl(
            encoder, OPUS_SET_EXPERT_FRAME_DURATION(frame_duration(settings.frame_ms))) != OPE_OK ||
        ope_encoder_ctl(encoder, OPE_SET_COMMENT_PADDING(room)) != OPE_OK ||
        ope_encoder_ctl(
            encoder, OPE_SET_HEADER_GAIN(settings.seekable ? 0 : settings.output_gain)) != OPE_OK ||
        ope_encoder_flush_header(encoder) != OPE_OK) {
      return failure(*state);
    }
    state->starting = false;
    FilePatch first;
    const OpusStatus laid =
        opus_head_patch(state->head, settings.seekable ? 0 : settings.output_gain, comments, first);
    if (laid != OpusStatus::ok) return laid;
    state->head.pages = first.bytes;
    out.insert(out.end(), first.bytes.begin(), first.bytes.end());
    state_ = std::move(state);
    return OpusStatus::ok;
  } catch (const std::bad_alloc&) {
    return OpusStatus::out_of_memory;
  }
}

OpusStatus OggOpusEncoder::add(std::span<const std::int16_t> frames,
                               std::vector<std::uint8_t>& out) {
  if (!state_) return OpusStatus::encoder_error;
  OpusState& state = *state_;
  state.out = &out;
  const int result =
      ope_encoder_write(state.encoder.get(), frames.data(), static_cast<int>(frames.size() / 2));
  state.out = nullptr;
  if (result != OPE_OK) return failure(state);
  state.frames += frames.size() / 2;
  return OpusStatus::ok;
}

OpusStatus OggOpusEncoder::finish(std::vector<std::uint8_t>& out, FilePatch& patch) {
  patch = {};
  if (!state_) return OpusStatus::encoder_error;
  OpusState& state = *state_;
  state.out = &out;
  const int result = ope_encoder_drain(state.encoder.get());
  state.out = nullptr;
  if (result != OPE_OK) return failure(state);
  if (!state.settings.seekable) return OpusStatus::ok;
  try {
    return opus_head_patch(state.head, 0, state.comments, patch);
  } catch (const std::bad_alloc&) {
    return OpusStatus::out_of_memory;
  }
}

const OpusHead& OggOpusEncoder::head() const {
  static const OpusHead none;
  return state_ ? state_->head : none;
}

std::uint64_t OggOpusEncoder::frames() const {
  return state_ ? state_->frames : 0;
}

OpusStatus opus_head_patch(const OpusHead& head, std::int16_t output_gain,
                           std::span<const TagField> comments, FilePatch& patch) {
  patch = {};
  std::vector<std::uint8_t> bytes = head.pages;
  // The identification header's page, then the comment header's pages.
  std::vector<Page> pages;
  for (std::size_t at = 0; at < bytes.size();) {
    Page page;
    if (!read_page(bytes, at, page)) return OpusStatus::encoder_error;
    pages.push_back(page);
    at += page.size;
    if (pages.size() > 1 && page.ends_packet) break;
  }
  if (pages.size() < 2 || !pages.back().ends_packet) return OpusStatus::encoder_error;
  const Page& id = pages.front();
  if (id.size - (id.data - id.at) != id_header_size ||
      !begins_with({bytes.data() + id.data, id_header_size}, id_magic)) {
    return OpusStatus::encoder_error;
  }
  const auto gain = static_cast<std::uint16_t>(output_gain);
  bytes[id.data + head_gain_at] = static_cast<std::uint8_t>(gain);
  bytes[id.data + head_gain_at + 1] = static_cast<std::uint8_t>(gain >> 8);

  // The comment packet, gathered from its pages, is written anew at its own length.
  std::vector<std::uint8_t> packet;
  for (std::size_t i = 1; i < pages.size(); ++i) {
    packet.insert(packet.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pages[i].data),
                  bytes.begin() + static_cast<std::ptrdiff_t>(pages[i].at + pages[i].size));
  }
  if (!begins_with(packet, tags_magic) || packet.size() < tags_magic.size() + 4) {
    return OpusStatus::encoder_error;
  }
  const std::size_t vendor_size = get32(packet.data() + tags_magic.size());
  if (vendor_size > packet.size() - tags_magic.size() - 4) return OpusStatus::encoder_error;
  const std::string vendor(
      packet.begin() + static_cast<std::ptrdiff_t>(tags_magic.size() + 4),
      packet.begin() + static_cast<std::ptrdiff_t>(tags_magic.size() + 4 + vendor_size));
  std::vector<std::uint8_t> tags(tags_magic.begin(), tags_magic.end());
  put_vorbis_comments(tags, vendor, comments);
  if (tags.size() > packet.size()) return OpusStatus::no_room;
  tags.resize(packet.size(), 0);  // padding: its first byte's lowest bit 0
  std::size_t from = 0;
  for (std::size_t i = 1; i < pages.size(); ++i) {
    const std::size_t length = pages[i].at + pages[i].size - pages[i].data;
    std::copy_n(tags.begin() + static_cast<std::ptrdiff_t>(from), length,
                bytes.begin() + static_cast<std::ptrdiff_t>(pages[i].data));
    from += length;
  }
  for (const Page& page : pages) seal_page(bytes, page);
  bytes.resize(pages.back().at + pages.back().size);
  patch.bytes = std::move(bytes);
  return OpusStatus::ok;
}

}  // namespace brelvane
