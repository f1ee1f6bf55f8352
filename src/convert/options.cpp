/*
 * Reads and writes conversion options through the option table's member pointers, with double as
 * the common type, so that one loop can check or fill fields of different types. check_options
 * reports what find_option_problem finds. tempo_of reports no error itself, so the check has to
 * come before it.
 */
#include "convert/options.hpp"

#include <algorithm>
#include <limits>

#include "common/limits.hpp"

namespace brelvane {

namespace {

// `value` as a T, the nearest that T holds.
template <typename T>
T held_as(double value) {
  constexpr double largest = static_cast<double>(std::numeric_limits<T>::max());
  // Both ends are tested before the cast, since casting a double outside T's range is undefined.
  // For a 16-bit T, -3 gives 0, 70000 gives 65535 and 2.9 gives 2.
  return value <= 0         ? T{0}
         : value >= largest ? std::numeric_limits<T>::max()
                            : static_cast<T>(value);
}

// ConversionOptions' defaults.
constexpr ConversionOptions defaults{};

}  // namespace

double option_value(const ConversionOptions& options, const OptionSpec& option) {
  const OptionField& field = option.field;
  // The first pointer that is set decides. A double holds every 32-bit integer exactly, so an
  // integer field keeps its value when read here and written back.
  if (field.u16 != nullptr) return options.*field.u16;
  if (field.u32 != nullptr) return options.*field.u32;
  if (field.flag != nullptr) return options.*field.flag ? 1 : 0;
  if (field.decimal != nullptr) return options.*field.decimal;
  return 0;
}

void set_option_value(ConversionOptions& options, const OptionSpec& option, double value) {
  const OptionField& field = option.field;
  if (field.u16 != nullptr) options.*field.u16 = held_as<std::uint16_t>(value);
  if (field.u32 != nullptr) options.*field.u32 = held_as<std::uint32_t>(value);
  if (field.flag != nullptr) options.*field.flag = value != 0;
  if (field.decimal != nullptr) options.*field.decimal = value;
}

void give_flag(ConversionOptions& options, const OptionSpec& option) {
  // Works from the default, not the current value, so giving a flag twice has the same effect as
  // giving it once.
  set_option_value(options, option, option_value(defaults, option) == 0 ? 1 : 0);
}

bool differs_from_default(const ConversionOptions& options, const OptionSpec& option) {
  return option_value(options, option) != option_value(defaults, option);
}

bool in_range(const OptionSpec& option, double value) {
  if (value == 0 && option.zero == ZeroMeans::none) return true;
  return value >= static_cast<double>(option.lowest) &&
         value <= static_cast<double>(option.highest);
}

OptionProblem find_option_problem(const ConversionOptions& options, bool with_tempo) {
  // The table's ranges come first, so the later tests, which combine fields, see checked numbers.
  for (const OptionSpec& option : option_table) {
    if (takes_number(option) && !option.field.empty() &&
        !in_range(option, option_value(options, option))) {
      return {&option, false};
    }
  }
  if (options.loop && options.loops != 0) return {.loop_with_passes = true};
  // A tick rate's tempo that only a MIDI file could not hold is no problem for the rest.
  if (with_tempo && options.tick_rate != 0 &&
      tempo_for_rate(options.ticks_per_quarter, options.tick_rate) > max_tempo) {
    return {nullptr, true};
  }
  if (options.stereo && options.opl2) return {.stereo_on_opl2 = true};
  return {};
}

inline namespace BRELVANE_ABI_NAMESPACE {

ConversionStatus check_options(const ConversionOptions& options) {
  return find_option_problem(options).any() ? ConversionStatus::InvalidOptions
                                            : ConversionStatus::Ok;
}

OptionLimits option_limits() {
  OptionLimits limits;
  for (const OptionSpec& option : option_table) {
    if (!takes_number(option)) continue;
    set_option_value(limits.lowest, option, static_cast<double>(option.lowest));
    set_option_value(limits.highest, option, static_cast<double>(option.highest));
  }
  return limits;
}

}  // namespace BRELVANE_ABI_NAMESPACE

std::uint32_t track_capacity_of(const ConversionOptions& options) {
  // Widened to 64 bits so that the product cannot wrap before it meets the cap: 64 KB per channel
  // gives 64 * 16 = 1024 KB for the single track.
  const std::uint64_t kb = options.format0 ? std::uint64_t{options.track_buffer_kb} * channel_count
                                           : options.track_buffer_kb;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(kb, max_track_buffer_kb) *
                                    bytes_per_kb);
}

std::uint32_t tempo_of(const ConversionOptions& options) {
  if (options.tick_rate == 0) return default_tempo;
  // The narrowing cast relies on find_option_problem, run with `with_tempo` true, having refused a
  // tempo above max_tempo.
  return static_cast<std::uint32_t>(tempo_for_rate(options.ticks_per_quarter, options.tick_rate));
}

}  // namespace brelvane
