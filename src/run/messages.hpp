// Every text the report of a run says, for the program, the library's run call and the page
// alike.  Each is one line, without its newline; the values go where printf's conversions stand
// (see message_format.hpp).
#pragma once

#include "brelvane/brelvane.hpp"

namespace brelvane::messages {

// Starts with the program's name instead of the "ERROR : " of the other refusals, so whoever looks
// for that prefix will not find this line by it.
inline constexpr const char* output_exists = "brelvane: file %s exists, not removed.";
// How the messages name "-" as the input and as the output.
inline constexpr const char* standard_input_name = "(standard input)";
inline constexpr const char* standard_output_name = "(standard output)";
// Goes before a text of status_line, which has no prefix of its own. The whole error lines below
// already begin with it, and would say it twice if it were added to them.
inline constexpr const char* error_prefix = "ERROR : ";

// The tempo a tick rate calls for, beyond what a MIDI file holds.  (Each option's own range
// error is in the option table.)
inline constexpr const char* rate_tempo_range =
    "ERROR : With -rate %u and %u ticks per quarter note the tempo would be %llu "
    "microseconds per quarter note; at most %u fit. Lower -t or raise -rate.";
// The one value of these option texts is the option with its dash: "-size" gives "ERROR : Option
// -size does not apply to a MIDI input."
inline constexpr const char* option_not_for_midi =
    "ERROR : Option %s does not apply to a MIDI input.";
inline constexpr const char* option_not_for_wad_rewrite =
    "ERROR : Option %s does not apply to a WAD written into a WAD.";
inline constexpr const char* option_not_for_audio =
    "ERROR : Option %s does not apply to an audio output.";
// The widest of the refusals by output format; those after it name fewer formats. The formats are
// spelled out in each text, so a new sound format has to be added to each list that it belongs to.
inline constexpr const char* option_only_for_audio =
    "ERROR : Option %s applies to sound outputs only (WAV, FLAC, Opus, VGM, VGZ).";
inline constexpr const char* option_only_for_wav_flac =
    "ERROR : Option %s applies to WAV and FLAC outputs only (an Opus file is 48000 Hz).";
// The compiler joins neighbouring literals with nothing between them: the blank that ends the
// first piece is what keeps "it" and "loops" apart. The same holds for each text here that is
// split over lines.
inline constexpr const char* option_only_for_samples =
    "ERROR : Option %s applies to WAV, FLAC and Opus outputs only (a VGM player fades as it "
    "loops).";
inline constexpr const char* option_only_for_opus =
    "ERROR : Option %s applies to Opus outputs only.";
inline constexpr const char* option_only_for_gain =
    "ERROR : Option %s applies to FLAC and Opus outputs only, which hold the loudness.";
// The counterpart of option_only_for_many: this one refuses an option of a single song when there
// are many songs, the other an option of many songs when there is a single file.
inline constexpr const char* option_only_for_one_song =
    "ERROR : Option %s applies to one song rendered into a sound file; the songs of a WAD or a "
    "folder take their tags from it.";
inline constexpr const char* option_only_for_many =
    "ERROR : Option %s applies to a WAD or a folder; for one file, the output's name (.wav, "
    ".flac, .opus, .vgm, .vgz) says what it is.";
inline constexpr const char* option_not_for_check = "ERROR : Option %s does not apply to -check.";
// Takes no value, since the options are written into the text: if one of them is renamed, this
// line has to follow by hand.
inline constexpr const char* loop_with_passes =
    "ERROR : Option -loop cannot be given with -loops or -fade: -loop ends a render where the "
    "score ends, -loops and -fade after the passes and their fade.";
// Takes two values, the option first. Both are texts, so if they were swapped it would still
// compile and only the sentence would be wrong.
inline constexpr const char* stereo_on_opl2 =
    "ERROR : Option %s needs an OPL3; an OPL2 (%s) plays mono.";

// The line after "ERROR : " for a failed conversion, and whether it names the input (else the
// output); none for the statuses that have lines of their own.
struct StatusLine {
  // Null when the status has no text here. Test it before use: format_message takes a string_view,
  // and making one from a null pointer is undefined behaviour.
  const char* format;
  // Without effect for a text that has no %s, because format_message ignores the values left over
  // at the end.
  bool names_input;
};

// The texts are literals, so the pointer returned stays valid for the whole program. ReadError
// with the input "a.mus" fills to "Can't open a.mus for read.", ready to follow error_prefix.
inline StatusLine status_line(ConversionStatus status) {
  switch (status) {
    case ConversionStatus::NotMus: return {"%s is not a MUS file.", true};
    case ConversionStatus::ReadError: return {"Can't open %s for read.", true};
    // The "(?)" is printed as it stands: to format_message only a percent sign is special.
    case ConversionStatus::WriteError: return {"Can't write %s (?).", false};
    case ConversionStatus::Corrupted: return {"%s is corrupted.", true};
    case ConversionStatus::TooManyChannels: return {"%s contains more than 16 channels.", true};
    case ConversionStatus::OutOfMemory: return {"Not enough memory.", true};
    case ConversionStatus::InputTooLarge: return {"%s is larger than 1 GiB.", true};
    case ConversionStatus::NoBank: return {"No instrument bank to play %s with.", true};
    // For this status and NoSynth it is the output asked for that needs the library, whatever the
    // input holds, so the output is the one named.
    case ConversionStatus::NoEncoder:
      return {"%s needs the FLAC, Opus and gzip encoders, which this build does not have.", false};
    case ConversionStatus::NoSynth:
      return {"%s needs the General MIDI synth (libfluidsynth), which this build does not have.",
              false};
    // Reached by Ok as well as by failures worded elsewhere, such as UnsupportedMidi and
    // ScoreTooLong in say_midi_failure. A status added to the enum lands here too until it gets a
    // case.
    default: return {nullptr, true};
  }
}

inline constexpr const char* track_buffer_full = "ERROR : Track buffer full.";
// Kept apart from the error because each text is a single line; a caller that wants both has to
// say both.
inline constexpr const char* track_buffer_hint = "Increase the track buffer size (option -size).";
// Any other failure: the library's own description of its status.
inline constexpr const char* other_failure = "ERROR : %s: %s.";

// The report of a conversion.
inline constexpr const char* input_summary = "%s (%llu bytes) contains %u melodic channel%s.";
inline constexpr const char* buffer_size_set = "Track buffer size set to %u KB.";
// The size set comes first and the size the one track holds second; both are in KB, so the caller
// must turn bytes into KB before filling it.
inline constexpr const char* buffer_size_set_format0 =
    "Track buffer size set to %u KB (the one track of a format 0 file holds %u KB).";
// report_midi_conversion opens a line with this text before it looks at the result, and follows it
// with `done` only when the conversion succeeded; otherwise an error comes next.
inline constexpr const char* converting = "Converting...";
// Opened at the end of a good MIDI conversion; its `done` comes from report_mus_put, once the
// output is known to have been put.
inline constexpr const char* writing = "Writing...";
inline constexpr const char* done = "done !";
inline constexpr const char* truncation_warning =
    "WARNING : There are bytes missing at the end of %s.";
// The ten leading blanks are as wide as "WARNING : ", so this second line starts under the words
// of the first.
inline constexpr const char* truncation_hint =
    "          The end of the MIDI file might not fit the original one.";
inline constexpr const char* ticks_set = "Ticks per quarter note set to %u.";
// The label comes first, then minutes and seconds, which the caller must have split. The precision
// pads the seconds to two digits: 125 seconds are passed as 2 and 5, and read 2'05''.
inline constexpr const char* playing_time = "%s : %u'%.2u''.";
inline constexpr const char* playing_time_label = "Playing time";
inline constexpr const char* mus_time_label = "Playing time of the MUS file";
// The leading blanks are as wide as "Playing time of the ", so that "MID file" stands under "MUS
// file" and the two colons line up. Change both labels together.
inline constexpr const char* mid_time_label = "                    MID file";
// The "%%" gives one percent sign, so 40 reads "Compression : 40%." Numbers are held signed, and
// %u does not change that: a negative value would be printed with its minus sign.
inline constexpr const char* compression = "Compression : %u%%.";
inline constexpr const char* channel_setup =
    "Channel setup : %u controller changes, at the start of every channel track.";
inline constexpr const char* converted = "%s converted successfully.";
inline constexpr const char* written = "%s (%scompressed) written : %llu bytes.";
// Fits the %s before "compressed" in `written` and `output_converted`. The blank at its end
// belongs to the word, so an empty text in its place leaves "(compressed)" without a stray space.
inline constexpr const char* not_word = "NOT ";

// The report of a WAD or a folder: a line for each output, then the counts.
inline constexpr const char* lump_label = "%s:%s";  // the WAD, then the lump's name
// Takes the source, the output's name, not_word or an empty text, then the bytes. Three of the
// four are texts, so only their order tells them apart.
inline constexpr const char* output_converted =
    "%s converted successfully: %s (%scompressed) written : %llu bytes.";
inline constexpr const char* output_copied = "%s copied: %s written : %llu bytes.";
inline constexpr const char* track_buffer_full_in = "ERROR : Track buffer full in %s.";
// Takes the label, the description of the damage and the byte offset where it was found, in that
// order.
inline constexpr const char* damaged = "ERROR : %s is corrupted: %s (byte %llu).";
inline constexpr const char* not_a_folder = "ERROR : %s is not a folder.";
inline constexpr const char* no_music = "%s holds no music.";
// Four counts of the same type: nothing but the order of the values ties each one to its word. The
// render_summary below has no "copied", so the two do not take the same list.
inline constexpr const char* summary = "%u converted, %u copied, %u skipped, %u failed.";
inline constexpr const char* render_summary = "%u rendered, %u skipped, %u failed.";

// The report of a MIDI file converted into a MUS score, and of a WAD whose MIDI music is.
inline constexpr const char* midi_summary =
    "%s (%llu bytes) is a MIDI file of format %u with %u track%s, %s.";
inline constexpr const char* ticks_division = "%u ticks per quarter note";
// The rate is a text, not a number, because 29.97 is one of its values and a MessageValue holds
// whole numbers only.
inline constexpr const char* smpte_division = "%s frames per second and %u ticks per frame";
inline constexpr const char* dropped = "Dropped : %s.";
// The last value is a finished list, made of dropped_controller parts joined by commas, as in "3
// controller changes (2 of controller 32, 1 of controller 100)".
inline constexpr const char* dropped_controllers = "%u controller change%s (%s)";
inline constexpr const char* dropped_controller = "%u of controller %u";
inline constexpr const char* dropped_kind = "%u %s%s";  // count, kind, plural "s"
// These kinds are in the singular, and dropped_kind adds the ending that plural() gives: a kind
// whose plural is not formed with "s" would not fit.
inline constexpr const char* key_pressure_kind = "key pressure event";
inline constexpr const char* channel_pressure_kind = "channel pressure event";
inline constexpr const char* sysex_kind = "SysEx message";
inline constexpr const char* meta_kind = "meta event";
inline constexpr const char* bends_scaled =
    "Pitch-bend range of the MIDI file applied to %u bend%s.";
inline constexpr const char* bends_clipped =
    "WARNING : Clipped %u bend%s that went past the score's 2 semitones up or down.";
// The start is given twice, as a tick and as minutes and seconds, so the caller must work out the
// time from the tick and the tick rate in use.
inline constexpr const char* loop_start_later =
    "WARNING : %s marks a loop from MUS tick %u (%u'%.2u''); the engines loop the whole song, so "
    "the loop will start at the beginning.";
inline constexpr const char* mus_written = "%s written : %llu bytes.";
inline constexpr const char* lump_to_mus = "%s converted successfully : %llu bytes of MUS.";
inline constexpr const char* format2 =
    "ERROR : %s is a MIDI file of format 2 (independent patterns), which a MUS score cannot "
    "hold.";
// Both figures are values: the length the score would need, and the limit, which the caller takes
// from max_mus_score_length so that the text cannot drift from the code.
inline constexpr const char* score_too_many_bytes =
    "ERROR : %s would need %llu bytes of MUS events; a MUS score holds at most %u.";
// Here the limit is part of the text, unlike the one in score_too_many_bytes, so a change of the
// limit in the code has to be repeated here.
inline constexpr const char* score_too_long_in_time =
    "ERROR : %s lasts 2^28 MUS ticks or more, longer than a MUS score can hold.";
inline constexpr const char* wad_not_written =
    "ERROR : %s not written: %u MIDI lump%s cannot be converted.";

// The report of a song rendered into a WAV or a VGM file.
inline constexpr const char* rendering = "Rendering...";
// This and the next two are parts of a sentence, with their own article, for the "Rendered on %s"
// lines. Fill the voices in first: format_message does not look for conversions inside a value it
// inserts, so an unfilled %u would be printed as it is.
inline constexpr const char* dual_opl2_chip = "an OPL3 as two OPL2s (%u voices, mono)";
inline constexpr const char* opl3_chip = "an OPL3 in stereo (%u voices)";
inline constexpr const char* opl2_chip = "an OPL2 (%u voices)";
inline constexpr const char* duration = "%u'%.2u''";
// The last two values stand side by side: the duration, then an addition such as with_tail or
// with_passes. Each addition brings its own leading blank or comma, so an empty text ends the
// sentence cleanly.
inline constexpr const char* rendered_wav =
    "Rendered on %s with the instruments of %s, at %u Hz: %s%s.";
inline constexpr const char* rendered_vgm =
    "Rendered on %s with the instruments of %s, as a VGM stream: %s%s.";
inline constexpr const char* with_tail = " with a release tail of %s";
// The ending after "pass" has to be "es" or nothing. The "s" of plural() would turn 2 into "2
// passs".
inline constexpr const char* with_passes = ", %u pass%s of %s and a fade of %s";
inline constexpr const char* first_pass_looped = ", the first marked as a loop";
inline constexpr const char* with_vgm_passes = ", %u pass%s of %s, marked as a loop";
inline constexpr const char* marked_as_loop = ", marked as a loop";
// Takes the place of marked_as_loop for a song without length, where going back to the start would
// never move the time on.
inline constexpr const char* not_marked_as_loop =
    ", not marked as a loop: the song takes no time, and a player would repeat it for ever";
// Three counts in this order: the most voices at once, the notes cut, all the notes.
inline constexpr const char* voices =
    "Voices : at most %u at once; %u of %u notes cut by the voice limit.";
inline constexpr const char* clipped = "Clipped : %llu samples.";
inline constexpr const char* opus_bitrate = "Encoded : Opus at %u kbit/s.";
// Loudness, peak and gain are texts, as they can have decimals and a MessageValue holds whole
// numbers only: the caller rounds them and adds the peak's unit. The -18 LUFS the gain aims at is
// fixed in the text.
inline constexpr const char* loudness =
    "Loudness : %s LUFS, peak %s; ReplayGain %s dB (to -18 LUFS).";
// Used in place of `loudness` when nothing passes the gate: there is then no level to measure a
// gain from, and 0 dB leaves the song as it is.
inline constexpr const char* silent =
    "Loudness : nothing above the meter's gate (silence); ReplayGain 0 dB.";
// The count of songs and its plural ending come between the loudness and the peak, so the values
// do not follow the order of `loudness`.
inline constexpr const char* album_loudness =
    "Album loudness of %s : %s LUFS over %u song%s, peak %s; ReplayGain %s dB (to -18 LUFS).";
inline constexpr const char* album_silent =
    "Album loudness of %s : nothing above the meter's gate over %u song%s; ReplayGain 0 dB.";
inline constexpr const char* playlist_written = "%s written : %u song%s in track order.";
inline constexpr const char* encoder_failed = "ERROR : %s cannot be encoded: %s.";
// Says more than the NoBank text of status_line, which only names the failure: this one also tells
// the user how to supply a bank.
inline constexpr const char* no_bank =
    "ERROR : No instrument bank to play %s with: give one with -bank FILE (a GENMIDI lump, or a "
    "WAD holding one).";
inline constexpr const char* rendered = "%s rendered.";
inline constexpr const char* output_rendered = "%s rendered: %s written : %llu bytes.";
// A warning, not an error: the limit is that of a MUS score, and a render has no score to write,
// so it goes on past it.
inline constexpr const char* beyond_engines =
    "WARNING : %s would need %llu bytes of MUS events, and a MUS score holds at most %u: the "
    "engines could not load it. It is rendered whole.";
// Takes the name, the duration as a text, the rate, the frames needed and the most that fit. That
// last figure depends on the size of a frame, so it is a value, while the 4 GiB is part of the
// text.
inline constexpr const char* too_long_for_wav =
    "ERROR : %s is too long for a WAV file: %s at %u Hz is %llu frames, and a WAV file holds at "
    "most %llu (4 GiB).";
// The 27 hours follow from a 32-bit count of samples: 2^32 / 44100 is about 97,391 seconds, or
// 27.05 hours. The rate does not vary, so unlike the WAV text this one takes none.
inline constexpr const char* too_long_for_vgm =
    "ERROR : %s is too long for a VGM file: %s is %llu samples of 1/44100 s, and the times of a "
    "VGM file hold at most %llu (27 hours).";
inline constexpr const char* too_long_for_flac =
    "ERROR : %s is too long for a FLAC file: %s at %u Hz is %llu frames, and a FLAC file holds at "
    "most %llu.";
// The other limit of a VGM file, in bytes instead of time: a short song with very many register
// writes can pass the check of too_long_for_vgm and still meet this one.
inline constexpr const char* too_large_for_vgm =
    "ERROR : %s is too long for a VGM file: its register writes would take %llu bytes, and a VGM "
    "file holds at most 4 GiB.";
inline constexpr const char* bank_label = "%s:GENMIDI";  // a WAD's bank
// The bank built into the library, the last choice when no other is given or found.
inline constexpr const char* builtin_bank = "the built-in Freedoom bank";
// A file given as the bank that holds none (a damaged one is "corrupted", as any file).
inline constexpr const char* holds_no_bank =
    "ERROR : %s holds no instrument bank (a GENMIDI lump, or a WAD holding one).";
// The bank of the songs of a WAD or a folder, said before they are rendered.
inline constexpr const char* songs_bank = "The songs of %s play with the instruments of %s.";
// General MIDI: the SoundFont, its refusals, the report of a render through it.
inline constexpr const char* soundfont_label = "%s (%s)";  // its file, and its own name
inline constexpr const char* songs_soundfont = "The songs of %s play through the SoundFont %s.";
// The counterpart of rendered_wav without a chip or a bank: the SoundFont is the first value, and
// the same two side-by-side texts end the line.
inline constexpr const char* rendered_gm =
    "Rendered through FluidSynth with the SoundFont %s, at %u Hz: %s%s.";
inline constexpr const char* gm_voices = "Voices : at most %u of FluidSynth's at once; %u notes.";
inline constexpr const char* no_default_soundfont =
    "ERROR : No General MIDI SoundFont found (%s, ...): install fluid-soundfont-gm, or give one "
    "with -sf2 FILE.";
inline constexpr const char* general_midi_only_samples =
    "ERROR : Option %s renders through a SoundFont into WAV, FLAC and Opus files only (a VGM file "
    "holds the FM chip's register writes).";
inline constexpr const char* option_only_for_fm =
    "ERROR : Option %s is the FM chip's: it has no use with %s, which plays through a SoundFont.";
// Takes both options as texts; the sentence reads the same whichever comes first.
inline constexpr const char* soundfont_and_gm = "ERROR : Options %s and %s cannot both be given.";
// The songs of a WAD or a folder given one sound file's name.
inline constexpr const char* many_to_sound =
    "ERROR : The songs of %s go into a folder, not into one sound file: give a folder and -wav "
    "(or -vgm).";
inline constexpr const char* many_wad = "a WAD";
inline constexpr const char* many_folder = "a folder";

// The report of -check: each input's heading, a line for each finding and each song, the
// summary.  The findings name the song first.
inline constexpr const char* check_heading = "Checking %s: %u song%s, voices counted with %s.";
// This text, check_bank and check_no_bank are the choices for the end of check_heading, "voices
// counted with %s." They have no full stop because the heading brings it, and check_bank must be
// filled before it is passed on.
inline constexpr const char* check_own_bank = "its own instruments";
inline constexpr const char* check_bank = "the instruments of %s";
inline constexpr const char* check_no_bank =
    "one voice for each note (no instrument bank was found: -bank names one)";
inline constexpr const char* check_not_a_song =
    "ERROR : %s is not a MUS score, a MIDI file or a WAD.";
// The WAD a MIDI lump checked on its own is meant for, as a command names it.
inline constexpr const char* unnamed_wad = "IN.wad";
// Filled on its own with minutes, seconds and tick, then passed as one text to findings that say
// when, such as finding_voices, finding_loud and finding_missing.
inline constexpr const char* check_time = "%u'%.2u'' (tick %u)";
inline constexpr const char* finding_midi_format0 =
    "%s: a MIDI file of format 0, which the engines' sound library is reported to crash on.";
inline constexpr const char* finding_score_too_long =
    "%s: its MUS score would need %llu bytes of events, and a score holds at most %llu: the "
    "engines cannot play it.";
// The second value goes into a command the user can copy: the name of the WAD, or unnamed_wad when
// the lump was given without one.
inline constexpr const char* finding_midi_lump =
    "%s: a MIDI lump: the engines make it into a MUS score as they load it; \"brelvane %s "
    "OUT.wad\" gives the score they would play.";
inline constexpr const char* finding_midi_file =
    "%s: a MIDI file: the engines play MUS scores; \"brelvane %s SONG.mus\" gives the score they "
    "would play.";
inline constexpr const char* finding_sysex =
    "%s: %llu SysEx message%s, which the engines' sound library is reported to crash on.";
// (Notes of double-voice instruments take two voices: fewer notes than voices may need more.)
inline constexpr const char* finding_voices =
    "%s: %llu notes at once at %s need more than the %llu voices of an %s card: %llu note%s of "
    "the song cut on it.";
// Both card names follow the "an" in finding_voices; a name that begins with a consonant sound
// would need that text changed.
inline constexpr const char* opl2_card = "OPL2";
inline constexpr const char* opl3_card = "OPL3";
// One count governs two nouns, so its plural ending must be passed twice: each %s uses up one
// value, and a missing one would shift the rest. The threshold is a value, but the 127 at the end
// is fixed.
inline constexpr const char* finding_loud =
    "%s: %llu note volume%s or volume change%s above %llu, the first at %s: the engines' volume "
    "tables end at 127.";
// The header's figure comes first and the length of the events second; both are byte counts, so
// swapping them would blame the wrong one.
inline constexpr const char* finding_length =
    "%s: the header gives the score's length as %llu bytes, but its events take %llu.";
inline constexpr const char* finding_missing =
    "%s: instrument %llu plays from %s on but is missing from the header's list: the engines "
    "load only the instruments listed.";
inline constexpr const char* finding_unused =
    "%s: instrument %llu is in the header's list but never plays.";
inline constexpr const char* finding_bends =
    "%s: %llu pitch bend%s beyond the 2 semitones of a MUS score, clipped.";
inline constexpr const char* finding_dropped =
    "%s: %llu event%s that change the sound (controllers, aftertouch) have no place in a MUS "
    "score and are left out.";
// The reason goes in without a full stop, as the text adds it.
inline constexpr const char* finding_unplayable = "%s: cannot be played: %s.";
inline constexpr const char* song_plays = "%s plays as written.";
// The other verdict on a song beside song_plays; the count is that of the findings said for it, so
// it has to be taken after the last of them.
inline constexpr const char* song_differs =
    "%s would fail or sound different in the original engines (%u finding%s).";
inline constexpr const char* check_summary =
    "%u song%s checked: %u as written, %u would fail or sound different.";
// Opens with the same four values as check_summary and adds the inputs that could not be checked,
// with their plural ending. Keeping it apart spares a run without such inputs a "0 inputs" at the
// end.
inline constexpr const char* check_summary_unchecked =
    "%u song%s checked: %u as written, %u would fail or sound different; %u input%s could not be "
    "checked.";

}  // namespace brelvane::messages
