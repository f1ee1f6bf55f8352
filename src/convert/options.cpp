#include "convert/options.hpp"

#include <algorithm>

#include "common/limits.hpp"

namespace brelvane {

OptionProblem find_option_problem(const ConversionOptions& options, bool with_tempo) {
  if (options.track_buffer_kb < 1 || options.track_buffer_kb > max_track_buffer_kb) {
    return OptionProblem::track_buffer_kb;
  }
  if (options.ticks_per_quarter < 1 || options.ticks_per_quarter > max_ticks_per_quarter) {
    return OptionProblem::ticks_per_quarter;
  }
  if (options.tick_rate > max_tick_rate) return OptionProblem::tick_rate;
  if (with_tempo && options.tick_rate != 0 &&
      tempo_for_rate(options.ticks_per_quarter, options.tick_rate) > max_tempo) {
    return OptionProblem::tempo;
  }
  if (options.sample_rate < min_sample_rate || options.sample_rate > max_sample_rate) {
    return OptionProblem::sample_rate;
  }
  return OptionProblem::none;
}

inline namespace BRELVANE_ABI_NAMESPACE {

ConversionStatus check_options(const ConversionOptions& options) {
  return find_option_problem(options) == OptionProblem::none ? ConversionStatus::Ok
                                                             : ConversionStatus::InvalidOptions;
}

}  // namespace BRELVANE_ABI_NAMESPACE

std::uint32_t track_capacity_of(const ConversionOptions& options) {
  const std::uint64_t kb = options.format0 ? std::uint64_t{options.track_buffer_kb} * channel_count
                                           : options.track_buffer_kb;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(kb, max_track_buffer_kb) *
                                    bytes_per_kb);
}

std::uint32_t tempo_of(const ConversionOptions& options) {
  if (options.tick_rate == 0) return default_tempo;
  return static_cast<std::uint32_t>(tempo_for_rate(options.ticks_per_quarter, options.tick_rate));
}

}  // namespace brelvane
