// The console report of a file conversion: what was read, progress, playing times and the
// share of bytes that running status saved.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "brelvane/brelvane.hpp"

namespace brelvane {

// A message with its values, however long.
template <typename... Values>
std::string formatted(const char* format, Values... values) {
  const int length = std::snprintf(nullptr, 0, format, values...);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

// What a lump is called in the report: "GAME.wad:D_E1M1".
std::string lump_label(const std::string& wad, const std::string& lump);

// The error line of a failed status: "ERROR : " and the status's own line, which names the
// input or the output; for a status without one, the library's description of it.
void print_status_error(std::FILE* console, ConversionStatus status, const char* input,
                        const char* output);

// "<path> (<size> bytes) contains <n> melodic channel(s)."
void print_input_summary(std::FILE* console, const char* mus_path, std::uint64_t input_size,
                         std::uint16_t primary_channels);

// "Track buffer size set to <kb> KB.", and for a format-0 file what its one track holds.
void print_buffer_size(std::FILE* console, const ConversionOptions& options);

// "Converting..." or "Writing...", left open on its line and flushed before the work starts.
void print_progress(std::FILE* console, const char* word);

// "done !", closing a progress line.
void print_done(std::FILE* console);

// The warning for a score that ends without its score-end event.
void print_truncation_warning(std::FILE* console, const char* mus_path);

// The division when the user gave one (`ticks_given`, else 0), then the playing times.
void print_timing(std::FILE* console, std::uint16_t ticks_given, std::uint32_t tick_rate,
                  const ConversionResult& result);

// "Compression : <n>%.", the share of the uncompressed size that running status removed.
void print_compression(std::FILE* console, std::uint32_t saved_status_bytes,
                       std::uint64_t output_size);

}  // namespace brelvane
