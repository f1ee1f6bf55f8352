/*
 * Drives libFLAC through its callbacks but lays out the file's metadata blocks itself. start lets
 * libFLAC produce its own blocks, measures them to fix the room, and puts blocks of the same total
 * size in their place; add feeds samples; finish flushes the last block and, for a seekable
 * output, lays the blocks out again with the final values. These calls share one FlacState, which
 * the callbacks reach through libFLAC's client pointer: write_bytes appends audio and collects
 * seek points, take_stream_info keeps the final STREAMINFO.
 */
#include "audio/flac_encoder.hpp"

#include <FLAC/format.h>
#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <new>
#include <string_view>

namespace brelvane {

namespace {

constexpr std::size_t block_header_size = 4;
constexpr std::size_t stream_info_size = 34;
constexpr std::size_t seek_point_size = 18;
// Sizes the table only: 3600 seconds with a point every 10 make 361 points, or 6,498 bytes. A
// longer song still encodes, and flac_head_patch thins its points when they do not fit.
constexpr std::uint64_t unknown_length_seconds = 3600;  // the seek table's room when unknown

enum BlockType : std::uint8_t {
  stream_info_block = 0,
  padding_block = 1,
  seek_table_block = 3,
  vorbis_comment_block = 4
};

struct EncoderDeleter {
  void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};

void put_be(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put_block_header(std::vector<std::uint8_t>& out, BlockType type, std::size_t length,
                      bool last) {
  out.push_back(static_cast<std::uint8_t>((last ? 0x80 : 0) | type));
  put_be(out, length, 3);
}

// Counts everything but the padding. Without points there is no seek table block at all, not even
// its header, just as lay_out_head writes it; the two must agree or the room would not come out
// exactly filled.
std::size_t head_size(std::size_t points, std::span<const TagField> comments) {
  return 4 + block_header_size + stream_info_size +
         (points == 0 ? 0 : block_header_size + seek_point_size * points) + block_header_size +
         vorbis_comments_size(FLAC__VENDOR_STRING, comments);
}

// The metadata blocks with `points`, filling `head.room` exactly; false when they do not fit
// (a padding block takes at least its 4-byte header, so 1 to 3 bytes left over do not fit).
bool lay_out_head(const FlacHead& head, std::span<const FlacSeekPoint> points,
                  std::span<const TagField> comments, std::vector<std::uint8_t>& out) {
  // The checks come before `out` is touched, so a false result leaves it as it was. Testing the
  // size first also keeps the unsigned subtraction from wrapping.
  const std::size_t size = head_size(points.size(), comments);
  if (size > head.room) return false;
  const std::uint64_t left = head.room - size;
  if (left > 0 && left < block_header_size) return false;
  out.clear();
  out.reserve(static_cast<std::size_t>(head.room));
  out.insert(out.end(), {'f', 'L', 'a', 'C'});
  put_block_header(out, stream_info_block, stream_info_size, false);
  out.insert(out.end(), head.stream_info.begin(), head.stream_info.end());
  if (!points.empty()) {
    put_block_header(out, seek_table_block, seek_point_size * points.size(), false);
    for (const FlacSeekPoint& point : points) {
      put_be(out, point.frame, 8);
      put_be(out, point.offset, 8);
      put_be(out, point.frames, 2);
    }
  }
  // Exactly one block may carry the last flag: this one when it ends the room, else the padding
  // after it.
  put_block_header(out, vorbis_comment_block, vorbis_comments_size(FLAC__VENDOR_STRING, comments),
                   left == 0);
  put_vorbis_comments(out, FLAC__VENDOR_STRING, comments);
  if (left > 0) {
    // With 50 bytes left the padding is a 4-byte header that gives 46, then 46 zeros from the
    // resize. With 4 left it is a header alone, of length 0.
    put_block_header(out, padding_block, static_cast<std::size_t>(left - block_header_size), true);
    out.resize(static_cast<std::size_t>(head.room), 0);
  }
  return true;
}

// The STREAMINFO block's data as libFLAC reports it at the end.
std::array<std::uint8_t, 34> stream_info_bytes(const FLAC__StreamMetadata_StreamInfo& info) {
  std::vector<std::uint8_t> out;
  put_be(out, info.min_blocksize, 2);
  put_be(out, info.max_blocksize, 2);
  put_be(out, info.min_framesize, 3);
  put_be(out, info.max_framesize, 3);
  // Packs 20 bits of rate, 3 of channels less one, 5 of bit depth less one and 36 of total frames
  // into 8 bytes. 44,100 Hz, stereo and 16 bits begin 0A C4 42 F0 while the total stays below
  // 2^32.
  put_be(out,
         (std::uint64_t{info.sample_rate} << 44) | (std::uint64_t{info.channels - 1} << 41) |
             (std::uint64_t{info.bits_per_sample - 1} << 36) |
             (info.total_samples & 0xFFFFFFFFFull),
         8);
  out.insert(out.end(), info.md5sum, info.md5sum + 16);
  std::array<std::uint8_t, 34> bytes{};
  std::copy(out.begin(), out.end(), bytes.begin());
  return bytes;
}

}  // namespace

// libFLAC holds this object's address from start on, so it lives behind a unique_ptr and must stay
// at one place in memory while the encoder is in use.
struct FlacState {
  std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder;
  FlacSettings settings;
  std::vector<TagField> comments;            // given at the start
  std::vector<std::uint8_t>* out = nullptr;  // where the callbacks append, during a call
  std::vector<std::uint8_t> first_blocks;    // libFLAC's own metadata, while it starts
  bool in_audio = false;
  bool out_of_memory = false;
  std::uint64_t written = 0;  // bytes of the file so far
  std::uint64_t frames = 0;   // frames (of each channel) encoded
  std::uint64_t next_seek = 0;
  std::uint64_t seek_spacing = 0;
  bool have_stream_info = false;
  FlacHead head;
  std::vector<FLAC__int32> samples;  // a block widened for libFLAC
};

namespace {

// libFLAC passes metadata with `samples` at 0 and audio with its frame count. Metadata that comes
// before any audio goes to first_blocks, for start to replace, and the rest to the caller's
// vector. Exceptions are caught here because they must not pass through libFLAC's C code; the flag
// lets failure tell lack of memory from other errors.
FLAC__StreamEncoderWriteStatus write_bytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                           size_t bytes, uint32_t samples, uint32_t, void* client) {
  FlacState& state = *static_cast<FlacState*>(client);
  try {
    if (!state.in_audio && samples == 0) {
      state.first_blocks.insert(state.first_blocks.end(), buffer, buffer + bytes);
    } else {
      state.in_audio = true;
      if (samples > 0) {
        if (state.settings.seekable && state.frames >= state.next_seek) {
          // `written` includes libFLAC's own blocks, whose size is the room, and is advanced only
          // after the append, so the first audio frame gets offset 0. The offsets hold after the
          // blocks are replaced, as the new ones fill the same room.
          state.head.seek_points.push_back({.frame = state.frames,
                                            .offset = state.written - state.head.room,
                                            .frames = static_cast<std::uint16_t>(samples)});
          // Aims at the next multiple of the spacing, so that late points do not add up to a
          // drift. At 44,100 Hz the spacing is 441,000: with blocks of 4,096 frames a point falls
          // at 442,368, and the next is sought from 882,000.
          state.next_seek = (state.frames / state.seek_spacing + 1) * state.seek_spacing;
        }
        state.frames += samples;
      }
      state.out->insert(state.out->end(), buffer, buffer + bytes);
    }
  } catch (const std::bad_alloc&) {
    state.out_of_memory = true;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  }
  state.written += bytes;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

void take_stream_info(const FLAC__StreamEncoder*, const FLAC__StreamMetadata* metadata,
                      void* client) {
  FlacState& state = *static_cast<FlacState*>(client);
  if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  state.head.stream_info = stream_info_bytes(metadata->data.stream_info);
  state.have_stream_info = true;
}

FlacStatus failure(const FlacState& state) {
  return state.out_of_memory ? FlacStatus::out_of_memory : FlacStatus::encoder_error;
}

}  // namespace

FlacEncoder::FlacEncoder() = default;
FlacEncoder::~FlacEncoder() = default;

FlacStatus FlacEncoder::start(const FlacSettings& settings, std::span<const TagField> comments,
                              std::vector<std::uint8_t>& out) {
  // A failed start leaves no state behind, so add and finish then answer encoder_error; the new
  // state is kept only at the very end.
  state_.reset();
  if (!FLAC__format_sample_rate_is_valid(settings.sample_rate) || settings.compression_level < 0 ||
      settings.compression_level > 8) {
    return FlacStatus::bad_settings;
  }
  try {
    auto state = std::make_unique<FlacState>();
    state->settings = settings;
    state->comments.assign(comments.begin(), comments.end());
    state->seek_spacing = std::uint64_t{flac_seek_spacing} * settings.sample_rate;
    state->encoder.reset(FLAC__stream_encoder_new());
    FLAC__StreamEncoder* encoder = state->encoder.get();
    if (encoder == nullptr) return FlacStatus::out_of_memory;

    // The room: the tags, the seek table of the length expected (or of an hour) and some more,
    // as a padding block in libFLAC's own blocks, which are written over.
    const std::uint64_t length = settings.expected_frames != 0
                                     ? settings.expected_frames
                                     : unknown_length_seconds * settings.sample_rate;
    // One point for each spacing begun, frame 0 included: 1,000,000 frames at 44,100 Hz give
    // 1,000,000 / 441,000 + 1 = 3.
    const std::uint64_t points = settings.seekable ? length / state->seek_spacing + 1 : 0;
    FLAC__StreamMetadata* padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    if (padding == nullptr) return FlacStatus::out_of_memory;
    padding->length = static_cast<uint32_t>(head_size(points, comments) + flac_spare_room);
    FLAC__StreamMetadata* blocks[] = {padding};
    const bool set =
        FLAC__stream_encoder_set_channels(encoder, 2) &&
        FLAC__stream_encoder_set_bits_per_sample(encoder, 16) &&
        FLAC__stream_encoder_set_sample_rate(encoder, settings.sample_rate) &&
        FLAC__stream_encoder_set_streamable_subset(
            encoder, FLAC__format_sample_rate_is_subset(settings.sample_rate)) &&
        FLAC__stream_encoder_set_compression_level(
            encoder, static_cast<uint32_t>(settings.compression_level)) &&
        FLAC__stream_encoder_set_total_samples_estimate(encoder, settings.expected_frames) &&
        FLAC__stream_encoder_set_metadata(encoder, blocks, 1);
    state->out = &out;
    // No seek callback: libFLAC never goes back; the blocks are written again here instead.
    const FLAC__StreamEncoderInitStatus init =
        set ? FLAC__stream_encoder_init_stream(encoder, write_bytes, nullptr, nullptr,
                                               take_stream_info, state.get())
            : FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR;
    FLAC__metadata_object_delete(padding);
    state->out = nullptr;
    if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK) return failure(*state);

    // libFLAC's blocks, "fLaC" and STREAMINFO first, give the room and the stand-in
    // STREAMINFO; the blocks put in their place hold the tags.
    FlacHead& head = state->head;
    head.room = state->first_blocks.size();
    constexpr std::size_t info_at = 4 + block_header_size;
    if (head.room < info_at + stream_info_size) return FlacStatus::encoder_error;
    std::copy_n(state->first_blocks.begin() + info_at, stream_info_size, head.stream_info.begin());
    std::vector<std::uint8_t> blocks_bytes;
    // No seek points are known yet, so the room meant for them goes out as padding here.
    if (!lay_out_head(head, {}, comments, blocks_bytes)) return FlacStatus::no_room;
    out.insert(out.end(), blocks_bytes.begin(), blocks_bytes.end());
    state->first_blocks = {};
    state_ = std::move(state);
    return FlacStatus::ok;
  } catch (const std::bad_alloc&) {
    return FlacStatus::out_of_memory;
  }
}

FlacStatus FlacEncoder::add(std::span<const std::int16_t> frames, std::vector<std::uint8_t>& out) {
  if (!state_) return FlacStatus::encoder_error;
  FlacState& state = *state_;
  try {
    state.samples.assign(frames.begin(), frames.end());
  } catch (const std::bad_alloc&) {
    return FlacStatus::out_of_memory;
  }
  state.out = &out;
  // The count is of frames, so 8 samples are 4. libFLAC holds samples back until a block is full,
  // and a call may append nothing.
  const bool done = FLAC__stream_encoder_process_interleaved(
      state.encoder.get(), state.samples.data(), static_cast<uint32_t>(frames.size() / 2));
  state.out = nullptr;
  return done ? FlacStatus::ok : failure(state);
}

FlacStatus FlacEncoder::finish(std::vector<std::uint8_t>& out, FilePatch& patch) {
  patch = {};
  if (!state_) return FlacStatus::encoder_error;
  FlacState& state = *state_;
  state.out = &out;
  // Flushes the last, perhaps short, block through write_bytes and then reports STREAMINFO, so the
  // frame count and the head are complete only after this.
  const bool done = FLAC__stream_encoder_finish(state.encoder.get());
  state.out = nullptr;
  if (!done || !state.have_stream_info) return failure(state);
  if (!state.settings.seekable) {
    // An expected length of 0 accepts any song; 1,000 announced and 990 encoded give wrong_length,
    // with the audio already in `out`.
    const bool announced =
        state.settings.expected_frames == 0 || state.settings.expected_frames == state.frames;
    return announced ? FlacStatus::ok : FlacStatus::wrong_length;
  }
  try {
    return flac_head_patch(state.head, state.comments, patch);
  } catch (const std::bad_alloc&) {
    return FlacStatus::out_of_memory;
  }
}

const FlacHead& FlacEncoder::head() const {
  static const FlacHead none;
  return state_ ? state_->head : none;
}

std::uint64_t FlacEncoder::frames() const {
  return state_ ? state_->frames : 0;
}

FlacStatus flac_head_patch(const FlacHead& head, std::span<const TagField> comments,
                           FilePatch& patch) {
  patch = {};
  // A copy, so the head keeps its full set of points and can be used again with other tags.
  std::vector<FlacSeekPoint> points = head.seek_points;
  while (!lay_out_head(head, points, comments, patch.bytes)) {
    if (points.empty()) return FlacStatus::no_room;
    // Every other point, the first kept.
    std::vector<FlacSeekPoint> fewer;
    for (std::size_t i = 0; i < points.size(); i += 2) fewer.push_back(points[i]);
    // Halving a single point gives that point again, and the loop would not end without this: 5
    // points go to 3, 2, 1 and then none.
    if (fewer.size() == points.size()) fewer.clear();
    points = std::move(fewer);
  }
  patch.offset = 0;
  return FlacStatus::ok;
}

}  // namespace brelvane
