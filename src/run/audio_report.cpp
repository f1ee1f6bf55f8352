/*
 * Turns the figures of a render into report lines, in stages that follow the work:
 * report_render_started once the render is open, report_render once it has run, report_render_put
 * once the file's fate is known. The stages share the report's open line: the first leaves a
 * "rendering" line open, the second says it is done and leaves a "writing" line open, and the
 * third says that one is done. They must therefore run in this order on the same report. A failed
 * result ends in say_render_failure, which picks one cause. Quiet runs lose progress and figures
 * but keep errors and the truncation warning.
 */
#include "run/audio_report.hpp"

#include "audio/vgm_file.hpp"
#include "audio/wav_file.hpp"
#include "common/decimal_text.hpp"
#include "convert/error_details.hpp"
#include "fm/fm_player.hpp"
#include "fm/opl_registers.hpp"
#include "mus/mus_writer.hpp"
#include "render/song_passes.hpp"
#include "run/message_format.hpp"
#include "run/messages.hpp"
#include "run/mus_report.hpp"

namespace brelvane {

namespace {

// "2 minutes 5 seconds" as the report's times are given: 2'05''.
std::string duration(std::uint64_t frames, std::uint32_t rate) {
  // Whole seconds, rounded down: 5,512,500 frames at 44,100 Hz are 125 seconds, given as 125 / 60
  // = 2 minutes and 125 % 60 = 5 seconds. A rate of 0 gives no time instead of a division by zero.
  const std::uint64_t seconds = rate == 0 ? 0 : frames / rate;
  return format_message(messages::duration, {seconds / 60, seconds % 60});
}

// This relies on the order of the enumerators: the bank's details must stay together from
// bank_not_genmidi to bank_missing. One added outside that range would be reported as a fault of
// the song, not of the bank.
bool is_bank_failure(const ConversionResult& result) {
  return result.detail >= ErrorDetail::bank_not_genmidi &&
         result.detail <= ErrorDetail::bank_missing;
}

// The most frames a FLAC file counts.
constexpr std::uint64_t flac_frame_limit = (std::uint64_t{1} << 36) - 1;

// The packed form counts as a VGM throughout: its passes are told without a fade, it gets no
// clipping line, and its length is held against vgm_field_limit.
bool is_vgm(AudioFormat format) {
  return format == AudioFormat::vgm || format == AudioFormat::vgz;
}

// How the render ends: its tail, its loop, or its passes and their fade.
std::string ending_of(const ConversionResult& result, AudioFormat format,
                      const ConversionOptions& options) {
  // This must come before the general case of passes below, whose message also gives a fade.
  if (result.passes != 0 && is_vgm(format)) {
    if (result.frames == 0) return messages::not_marked_as_loop;
    // The second value is the plural's ending: nothing for 1 pass, "es" for any other count.
    return format_message(messages::with_vgm_passes,
                          {result.passes, result.passes == 1 ? "" : "es",
                           duration(result.pass_frames, result.sample_rate)});
  }
  if (result.passes != 0) {
    std::string ending =
        format_message(messages::with_passes, {result.passes, result.passes == 1 ? "" : "es",
                                               duration(result.pass_frames, result.sample_rate),
                                               duration(result.fade_frames, result.sample_rate)});
    // For a WAV file a note on the looped first pass is added, unless that pass takes no time.
    if (format == AudioFormat::wav && result.pass_frames != 0)
      ending += messages::first_pass_looped;
    return ending;
  }
  // Without passes the ending hangs on the loop option alone: a tail when it is off, else a loop
  // mark.
  if (!options.loop) {
    return format_message(messages::with_tail, {duration(result.tail_frames, result.sample_rate)});
  }
  // A song that takes no time is no loop: a player would repeat it for ever.
  return result.frames == 0 ? messages::not_marked_as_loop : messages::marked_as_loop;
}

// The lines of an FM render: the chip, the bank, the length and its end; the voices.
void report_fm_render(Report& report, const ConversionResult& result, AudioFormat format,
                      const RunSettings& settings) {
  const ConversionOptions& options = settings.options;
  const OplMode mode = opl_mode_of(options);
  // The chip's name is given with the number of voices it has in this mode, so both come from the
  // same `mode`.
  const std::string chip = format_message(mode == OplMode::opl2        ? messages::opl2_chip
                                          : mode == OplMode::dual_opl2 ? messages::dual_opl2_chip
                                                                       : messages::opl3_chip,
                                          {opl_voice_count(mode)});
  const std::string length = duration(result.frames, result.sample_rate);
  const std::string ending = ending_of(result, format, options);
  // A VGM file holds writes to the chip and no samples, so its line leaves out the sample rate
  // that the other formats' line gives.
  if (is_vgm(format)) {
    say(report, Tone::info,
        format_message(messages::rendered_vgm, {chip, settings.bank.label, length, ending}));
  } else {
    say(report, Tone::info,
        format_message(messages::rendered_wav,
                       {chip, settings.bank.label, result.sample_rate, length, ending}));
  }
  say(report, Tone::info,
      format_message(messages::voices,
                     {result.most_voices, result.notes_cut, result.notes_played}));
}

// ReplayGain's gain for a loudness: to -18 LUFS.
std::string gain_text(double lufs) {
  // A loudness of -14.5 LUFS gives -18 + 14.5 = -3.5, a cut; one of -23 gives 5, a boost.
  return decimal_text(-18.0 - lufs, 2);
}

}  // namespace

void say_loudness(Report& report, const ConversionResult& result) {
  // A render that was not measured gets no line at all, which differs from one measured and found
  // silent.
  if (!result.measured) return;
  // Silence has no loudness to work a gain from, so this test must come before the figures are
  // formatted.
  if (!result.audible) {
    say(report, Tone::info, messages::silent);
    return;
  }
  say(report, Tone::info,
      format_message(messages::loudness,
                     {decimal_text(result.loudness, 2), decimal_text(result.peak, 6),
                      gain_text(result.loudness)}));
}

void say_album_loudness(Report& report, std::string_view album, const Loudness& loudness,
                        std::uint32_t songs) {
  // As for a single song, an album without sound gets no loudness, peak or gain, but its number of
  // songs is still told.
  if (!loudness.audible) {
    say(report, Tone::info, format_message(messages::album_silent, {album, songs, plural(songs)}));
    return;
  }
  say(report, Tone::info,
      format_message(messages::album_loudness,
                     {album, decimal_text(loudness.lufs, 2), songs, plural(songs),
                      decimal_text(loudness.peak, 6), gain_text(loudness.lufs)}));
}

void say_render_too_long(Report& report, std::string_view label, std::uint64_t frames,
                         std::uint32_t rate, std::uint64_t bytes, AudioFormat format, bool loop) {
  const std::string length = duration(frames, rate);
  if (format == AudioFormat::wav) {
    // The limit is worked out with the same rate and loop flag as the file, so that the number
    // told is the one that applies to its header.
    const std::uint64_t most = wav_max_frames({rate, loop});
    say(report, Tone::error,
        format_message(messages::too_long_for_wav, {label, length, rate, frames, most}));
  } else if (!is_vgm(format)) {
    say(report, Tone::error,
        format_message(messages::too_long_for_flac,
                       {label, length, rate, frames, flac_frame_limit}));
  } else if (frames > vgm_field_limit) {
    // The length is tested before the size: the bytes are told just for a VGM file whose samples
    // still fit the field.
    say(report, Tone::error,
        format_message(messages::too_long_for_vgm, {label, length, frames, vgm_field_limit}));
  } else {
    say(report, Tone::error, format_message(messages::too_large_for_vgm, {label, bytes}));
  }
}

bool loops_in_file(const ConversionOptions& options) {
  return options.loop || pass_choice(options).asked();
}

void say_encoder_failure(Report& report, std::string_view label, ErrorDetail detail) {
  say(report, Tone::error, format_message(messages::encoder_failed, {label, detail_text(detail)}));
}

// One result can meet several of these tests, so their order decides which cause is named. The
// song's own failure comes last, for whatever nothing above has claimed.
void say_render_failure(Report& report, const RunLabels& labels, const ConversionResult& result,
                        AudioFormat format, const RunSettings& settings) {
  if (result.status == ConversionStatus::NoEncoder || result.status == ConversionStatus::NoSynth) {
    say_status_error(report, result.status, labels.input, labels.output);
    return;
  }
  // Without a SoundFont the song plays on the FM chip, which needs a bank. With one, an empty bank
  // is no cause of failure and both bank tests are passed over.
  const bool fm = settings.soundfont.font == nullptr;
  // An empty run bank is enough here, whatever the status says: a damaged song rendered without a
  // bank is reported as lacking the bank.
  if (fm && (result.status == ConversionStatus::NoBank || settings.bank.bytes.empty())) {
    say(report, Tone::error, format_message(messages::no_bank, {labels.input}));
    return;
  }
  // The damage is the bank's, so the line names the bank's label and not the song's.
  if (fm && is_bank_failure(result)) {
    say(report, Tone::error,
        format_message(messages::damaged,
                       {settings.bank.label, result.error_detail, result.error_offset}));
    return;
  }
  // For this detail the result still carries the frames, the rate and the size the file would have
  // had, which the line needs.
  if (result.detail == ErrorDetail::render_too_long) {
    say_render_too_long(report, labels.input, result.frames, result.sample_rate, result.output_size,
                        format, loops_in_file(settings.options));
    return;
  }
  if (result.status == ConversionStatus::EncoderFailed) {
    say_encoder_failure(report, labels.input, result.detail);
    return;
  }
  say_midi_failure(report, labels.input, result);
}

void report_render_started(Report& report, const RunLabels& labels, const ConversionResult& opened,
                           bool midi_input, std::uint64_t beyond_engines, AudioFormat format,
                           const RunSettings& settings) {
  const bool verbose = !settings.quiet;
  if (verbose && midi_input) say_midi_summary(report, labels.input, opened);
  // This warning is given in quiet runs too. A line left open is closed first, so that the warning
  // does not run on from it.
  if (beyond_engines != 0) {
    close_line(report);
    say(report, Tone::warning,
        format_message(messages::beyond_engines,
                       {labels.input, beyond_engines, max_mus_score_length}));
  }
  // Where a line is still open, no second one is begun.
  if (verbose && report.open.empty()) open_line(report, messages::rendering);
  if (!opened.ok()) say_render_failure(report, labels, opened, format, settings);
}

void report_render(Report& report, const RunLabels& labels, const ConversionResult& result,
                   AudioFormat format, const RunSettings& settings) {
  if (!result.ok()) {
    // (An encoder that failed on the way.)
    close_line(report);
    // The open line has been closed by now, so the error starts on a line of its own and no "done"
    // is said for a render that failed.
    say_render_failure(report, labels, result, format, settings);
    return;
  }
  const bool verbose = !settings.quiet;
  // Ends the line that report_render_started left open.
  if (verbose) say(report, Tone::info, messages::done);
  // Said before quiet runs return below, since a song cut short matters to them too.
  if (result.truncated) say_truncation(report, labels.input);
  if (!verbose) return;
  const ConversionOptions& options = settings.options;
  // A SoundFont render has neither chip nor bank to name, and its voices line gives no count of
  // notes cut.
  if (settings.soundfont.font != nullptr) {
    say(report, Tone::info,
        format_message(messages::rendered_gm, {settings.soundfont.label, result.sample_rate,
                                               duration(result.frames, result.sample_rate),
                                               ending_of(result, format, options)}));
    say(report, Tone::info,
        format_message(messages::gm_voices, {result.most_voices, result.notes_played}));
  } else {
    report_fm_render(report, result, format, settings);
  }
  // A VGM file has no samples that could clip. For the others the count is told even when it is 0,
  // and becomes a warning from 1 on.
  if (!is_vgm(format)) {
    say(report, result.clipped_samples == 0 ? Tone::info : Tone::warning,
        format_message(messages::clipped, {result.clipped_samples}));
  }
  if (format == AudioFormat::opus) {
    say(report, Tone::info, format_message(messages::opus_bitrate, {options.bitrate}));
  }
  say_loudness(report, result);
  // Left open on purpose: report_render_put says "done" on it once the file is in place.
  open_line(report, messages::writing);
}

void report_render_put(Report& report, const RunLabels& labels, const ConversionResult& result,
                       PutOutcome put, const RunSettings& settings) {
  // The order of the tests matters. A failed result has had its error line already, so `put` is
  // not looked at; say_put comes before the quiet test so that it runs in quiet runs as well.
  if (!result.ok() || !say_put(report, labels, put) || settings.quiet) return;
  say(report, Tone::info, messages::done);
  say(report, Tone::info, format_message(messages::rendered, {labels.input}));
  say(report, Tone::info,
      format_message(messages::mus_written, {labels.output, result.output_size}));
}

}  // namespace brelvane
