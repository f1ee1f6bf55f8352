// A build without the codecs' libraries: no FLAC, Opus or gzip encoder is made, and a render
// into one of them says so (render/codec_encoder.hpp).
#include "render/codec_encoder.hpp"

namespace brelvane {

std::unique_ptr<CodecEncoder> make_codec_encoder(const CodecSettings&) {
  return nullptr;
}

std::unique_ptr<ByteEncoder> make_gzip_encoder() {
  return nullptr;
}

Loudness album_loudness_of(std::span<const CodecEncoder* const>) {
  return {};
}

inline namespace BRELVANE_ABI_NAMESPACE {

bool encoders_built() {
  return false;
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
