#include "fm/fm_player.hpp"

#include <algorithm>

#include "fm/fm_frequency.hpp"
#include "fm/fm_levels.hpp"
#include "mus/mus_reader.hpp"

namespace brelvane {

namespace {

using Writes = std::vector<OplWrite>;

// Pan on the OPL3's two outputs, which give three places: left only below this value, right
// only above the other, both between (a band of 33 values around the centre, 64).
constexpr unsigned pan_left_below = 48;
constexpr unsigned pan_right_above = 80;

// The fastest release from the lowest sustain level (register 0x80): with the most
// attenuation, what silences a voice at once.
constexpr std::uint8_t silent_sustain_release = 0xFF;

// Waveforms an OPL2 has (4, as has an OPL3 out of OPL3 mode), and an OPL3 in OPL3 mode (8).
constexpr std::uint8_t opl2_waveform_bits = 0x03;
constexpr std::uint8_t opl3_waveform_bits = 0x07;

constexpr unsigned block_shift = 2;  // of the block in register 0xB0
constexpr unsigned f_number_high_shift = 8;

// MUS data bytes above 127 are taken as 127, as the MIDI conversion takes them.
std::uint8_t clamp_value(std::uint8_t value) {
  return value > max_controller_value ? static_cast<std::uint8_t>(max_controller_value) : value;
}

void put(Writes& writes, std::uint16_t address, unsigned value) {
  writes.push_back({address, static_cast<std::uint8_t>(value)});
}

// Writes a register whose last value is `known`, when the value changes.
void put_changed(Writes& writes, std::uint16_t address, unsigned value, std::uint16_t& known) {
  if (known == value) return;
  known = static_cast<std::uint16_t>(value);
  put(writes, address, value);
}

FmVoice& voice_at(FmPlayer& player, unsigned index) {
  return player.voices.voices[index];
}

const GenmidiInstrument& instrument_of(const FmPlayer& player, const FmVoice& voice) {
  return player.bank->instruments[voice.instrument];
}

const GenmidiVoice& bank_voice_of(const FmPlayer& player, const FmVoice& voice) {
  return instrument_of(player, voice).voices[voice.second ? 1 : 0];
}

// Percussion instruments, and melodic ones with the fixed-pitch flag, play their fixed note
// whatever the note the score names, and the pitch wheel does not bend them.
bool plays_fixed_note(const GenmidiInstrument& instrument, unsigned channel) {
  return channel == mus_percussion_channel || instrument.fixed_pitch();
}

// The bank's instrument of a note on a channel, or `genmidi_instrument_count` for a percussion
// note that has none (and is silent).
std::size_t instrument_index(const FmPlayer& player, unsigned channel, unsigned note) {
  if (channel != mus_percussion_channel) return player.channels[channel].instrument;
  if (note < genmidi_first_percussion_note || note > genmidi_last_percussion_note) {
    return genmidi_instrument_count;
  }
  return genmidi_melodic_count + note - genmidi_first_percussion_note;
}

// --- What a voice writes ---

static_assert(unknown_register >= genmidi_instrument_count * 2,
              "the marker of a voice with nothing loaded must be no instrument voice");

void load_operators(FmPlayer& player, unsigned index, Writes& writes) {
  FmVoice& voice = voice_at(player, index);
  const unsigned loaded = voice.instrument * 2u + (voice.second ? 1u : 0u);
  if (voice.loaded == loaded) return;
  voice.loaded = static_cast<std::uint16_t>(loaded);
  const GenmidiVoice& sound = bank_voice_of(player, voice);
  const std::uint8_t waveform_bits =
      player.mode == OplMode::opl3 ? opl3_waveform_bits : opl2_waveform_bits;
  for (const bool carrier : {false, true}) {
    const GenmidiOperator& op = carrier ? sound.carrier : sound.modulator;
    put(writes, opl_operator_register(index, opl_characteristic, carrier), op.characteristic);
    put(writes, opl_operator_register(index, opl_attack_decay, carrier), op.attack_decay);
    put(writes, opl_operator_register(index, opl_sustain_release, carrier), op.sustain_release);
    put(writes, opl_operator_register(index, opl_waveform, carrier), op.waveform & waveform_bits);
  }
}

// The carrier's level carries the note's loudness; so does the modulator's when the connection
// is additive (both operators then sound), else the modulator's level shapes the timbre and is
// kept as the instrument has it.
void write_levels(FmPlayer& player, unsigned index, Writes& writes) {
  FmVoice& voice = voice_at(player, index);
  const FmChannel& channel = player.channels[voice.channel];
  const GenmidiVoice& sound = bank_voice_of(player, voice);
  const std::uint8_t carrier =
      scaled_level(sound.carrier.level, voice.velocity, channel.volume, channel.expression);
  const bool additive = (sound.feedback & opl_additive) != 0;
  const std::uint8_t modulator =
      additive
          ? scaled_level(sound.modulator.level, voice.velocity, channel.volume, channel.expression)
          : static_cast<std::uint8_t>(sound.modulator.level & opl_level_bits);
  put_changed(writes, opl_operator_register(index, opl_level, false),
              (sound.modulator.key_scale & opl_key_scale_bits) | modulator, voice.modulator_level);
  put_changed(writes, opl_operator_register(index, opl_level, true),
              (sound.carrier.key_scale & opl_key_scale_bits) | carrier, voice.carrier_level);
}

std::uint8_t output_bits(const FmPlayer& player, unsigned pan) {
  constexpr std::uint8_t both = opl_output_left | opl_output_right;
  if (player.mode != OplMode::opl3) return both;
  if (pan < pan_left_below) return opl_output_left;
  if (pan > pan_right_above) return opl_output_right;
  return both;
}

void write_feedback(FmPlayer& player, unsigned index, Writes& writes) {
  FmVoice& voice = voice_at(player, index);
  const unsigned value = (bank_voice_of(player, voice).feedback & opl_feedback_bits) |
                         output_bits(player, player.channels[voice.channel].pan);
  put_changed(writes, opl_channel_register(index, opl_feedback_connection), value,
              voice.feedback_connection);
}

// The pitch of a voice in 1/64 semitones: its note (the score's, or the fixed note) plus the
// voice's base note offset, bent by the channel's pitch wheel (2 semitones over 128 steps) and,
// for the second voice of a double-voice instrument, detuned by the fine tuning (1/64 semitone a
// step from 128).
std::int32_t voice_pitch(const FmPlayer& player, const FmVoice& voice) {
  const GenmidiInstrument& instrument = instrument_of(player, voice);
  const bool fixed = plays_fixed_note(instrument, voice.channel);
  const int note = fixed ? instrument.fixed_note : voice.note;
  std::int32_t pitch = note_pitch(note + bank_voice_of(player, voice).note_offset);
  if (!fixed) pitch += player.channels[voice.channel].wheel - mus_wheel_centre;
  if (voice.second) pitch += instrument.fine_tuning - genmidi_no_fine_tuning;
  return pitch;
}

// The frequency, and the key-on bit as the voice has it.
void write_frequency(FmPlayer& player, unsigned index, Writes& writes) {
  FmVoice& voice = voice_at(player, index);
  const OplFrequency frequency = opl_frequency(voice_pitch(player, voice));
  put_changed(writes, opl_channel_register(index, opl_f_number_low), frequency.f_number & 0xFFu,
              voice.f_number_low);
  const unsigned key_block = (voice.keyed ? opl_key_on : 0u) |
                             unsigned{frequency.block} << block_shift |
                             unsigned{frequency.f_number} >> f_number_high_shift;
  put_changed(writes, opl_channel_register(index, opl_key_block), key_block, voice.key_block);
}

// Key off: the note's release begins.
void release_voice(FmPlayer& player, unsigned index, Writes& writes) {
  FmVoice& voice = voice_at(player, index);
  voice.keyed = false;
  voice.partner = no_voice;
  if (voice.key_block != unknown_register) {
    put_changed(writes, opl_channel_register(index, opl_key_block),
                voice.key_block & ~unsigned{opl_key_on}, voice.key_block);
  }
  mark_used(player.voices, index);
}

// Key off with the most attenuation and the fastest release: silent at once.
void silence_voice(FmPlayer& player, unsigned index, Writes& writes) {
  FmVoice& voice = voice_at(player, index);
  for (const bool carrier : {false, true}) {
    put_changed(writes, opl_operator_register(index, opl_level, carrier), opl_silent_level,
                carrier ? voice.carrier_level : voice.modulator_level);
    put(writes, opl_operator_register(index, opl_sustain_release, carrier), silent_sustain_release);
  }
  voice.loaded = unknown_register;  // its release rate is no longer the instrument's
  const unsigned key_block =
      voice.key_block == unknown_register ? 0u : voice.key_block & ~unsigned{opl_key_on};
  voice.key_block = static_cast<std::uint16_t>(key_block);
  put(writes, opl_channel_register(index, opl_key_block), key_block);
  voice.keyed = false;
  voice.partner = no_voice;
  mark_used(player.voices, index);
}

void start_voice(FmPlayer& player, unsigned index, const FmVoice& note, Writes& writes) {
  FmVoice& voice = voice_at(player, index);
  voice.keyed = true;
  voice.second = note.second;
  voice.channel = note.channel;
  voice.note = note.note;
  voice.instrument = note.instrument;
  voice.velocity = note.velocity;
  voice.partner = no_voice;
  mark_used(player.voices, index);
  load_operators(player, index, writes);
  write_levels(player, index, writes);
  write_feedback(player, index, writes);
  write_frequency(player, index, writes);
}

// Takes a held voice from its note for another: a second voice leaves its note sounding on the
// first; a first voice ends its note (and frees its second voice), which counts as a note cut.
void take_voice(FmPlayer& player, unsigned index, Writes& writes) {
  FmVoice& voice = voice_at(player, index);
  if (!voice.second) {
    ++player.figures.notes_cut;
    if (voice.partner != no_voice) release_voice(player, voice.partner, writes);
  } else if (voice.partner != no_voice) {
    voice_at(player, voice.partner).partner = no_voice;
  }
  release_voice(player, index, writes);
}

// --- The notes the score holds, voices or not ---

void hold_note(FmPlayer& player, unsigned channel, unsigned note, bool double_voice) {
  FmChannel& state = player.channels[channel];
  set_note(state.held, note, true);
  set_note(state.doubled, note, double_voice);
  ++player.notes_held;
  player.voices_needed += double_voice ? 2u : 1u;
  FmFigures& figures = player.figures;
  figures.most_voices_needed = std::max(figures.most_voices_needed, player.voices_needed);
  if (!figures.voices_exceeded && player.voices_needed > opl_voice_count(player.mode)) {
    figures.voices_exceeded = true;
    figures.first_excess_tick = player.elapsed_ticks;
    figures.notes_at_first_excess = player.notes_held;
  }
}

void drop_note(FmPlayer& player, unsigned channel, unsigned note) {
  FmChannel& state = player.channels[channel];
  if (!note_in(state.held, note)) return;
  --player.notes_held;
  player.voices_needed -= note_in(state.doubled, note) ? 2u : 1u;
  set_note(state.held, note, false);
  set_note(state.doubled, note, false);
}

void drop_channel_notes(FmPlayer& player, unsigned channel) {
  FmChannel& state = player.channels[channel];
  player.notes_held -= notes_in(state.held);
  player.voices_needed -= notes_in(state.held) + notes_in(state.doubled);
  state.held = {};
  state.doubled = {};
}

// --- Events ---

void release_note(FmPlayer& player, unsigned channel, unsigned note, Writes& writes) {
  for (unsigned index = 0; index < player.voices.count; ++index) {
    const FmVoice& voice = voice_at(player, index);
    if (voice.keyed && voice.channel == channel && voice.note == note) {
      release_voice(player, index, writes);
    }
  }
  drop_note(player, channel, note);
}

void play_note(FmPlayer& player, unsigned channel, unsigned note, std::uint8_t velocity,
               Writes& writes) {
  const std::size_t instrument = instrument_index(player, channel, note);
  if (instrument == genmidi_instrument_count) return;  // a percussion note without one
  // A note played again while it sounds ends first: it is one key.
  release_note(player, channel, note, writes);
  const bool double_voice = player.bank->instruments[instrument].double_voice();
  ++player.figures.notes_played;
  hold_note(player, channel, note, double_voice);

  unsigned first = free_voice(player.voices);
  if (first == no_voice) {
    first = voice_to_take(player.voices, static_cast<unsigned>(instrument), channel);
    take_voice(player, first, writes);
  }
  FmVoice sound;
  sound.channel = static_cast<std::uint8_t>(channel);
  sound.note = static_cast<std::uint8_t>(note);
  sound.instrument = static_cast<std::uint8_t>(instrument);
  sound.velocity = velocity;
  start_voice(player, first, sound, writes);
  if (double_voice) {
    // The second voice only takes a free voice: a note that found none for its first plays
    // without it.
    const unsigned second = free_voice(player.voices);
    if (second != no_voice) {
      sound.second = true;
      start_voice(player, second, sound, writes);
      voice_at(player, first).partner = static_cast<std::uint8_t>(second);
      voice_at(player, second).partner = static_cast<std::uint8_t>(first);
    }
  }
  player.figures.most_voices_in_use =
      std::max(player.figures.most_voices_in_use, keyed_voices(player.voices));
}

// What a controller change does to the notes already sounding on a channel.
enum class ChannelUpdate { levels, frequency, outputs };

void update_channel(FmPlayer& player, unsigned channel, ChannelUpdate update, Writes& writes) {
  for (unsigned index = 0; index < player.voices.count; ++index) {
    const FmVoice& voice = voice_at(player, index);
    if (!voice.keyed || voice.channel != channel) continue;
    switch (update) {
      case ChannelUpdate::levels: write_levels(player, index, writes); break;
      case ChannelUpdate::frequency: write_frequency(player, index, writes); break;
      case ChannelUpdate::outputs: write_feedback(player, index, writes); break;
    }
  }
}

void system_event(FmPlayer& player, unsigned channel, std::uint8_t number, Writes& writes) {
  FmChannel& state = player.channels[channel];
  switch (number) {
    case mus_all_sounds_off:
      // Every voice whose last note was on the channel, still releasing or not (a voice
      // silenced already has no instrument loaded).
      for (unsigned index = 0; index < player.voices.count; ++index) {
        const FmVoice& voice = voice_at(player, index);
        if (voice.channel == channel && voice.loaded != unknown_register) {
          silence_voice(player, index, writes);
        }
      }
      drop_channel_notes(player, channel);
      break;
    case mus_all_notes_off:
      for (unsigned index = 0; index < player.voices.count; ++index) {
        const FmVoice& voice = voice_at(player, index);
        if (voice.keyed && voice.channel == channel) release_voice(player, index, writes);
      }
      drop_channel_notes(player, channel);
      break;
    case mus_reset_all_controllers:
      // The controllers General MIDI resets: the pitch wheel and expression (volume, pan and
      // the instrument stay).
      state.wheel = mus_wheel_centre;
      state.expression = fm_full_expression;
      update_channel(player, channel, ChannelUpdate::frequency, writes);
      update_channel(player, channel, ChannelUpdate::levels, writes);
      break;
    default: break;  // mono and poly mode change nothing here; other numbers name nothing
  }
}

void change_controller(FmPlayer& player, unsigned channel, std::uint8_t number, std::uint8_t value,
                       Writes& writes) {
  FmChannel& state = player.channels[channel];
  switch (number) {
    case mus_instrument_controller: state.instrument = value; break;
    case mus_volume_controller:
      state.volume = value;
      update_channel(player, channel, ChannelUpdate::levels, writes);
      break;
    case mus_expression_controller:
      state.expression = value;
      update_channel(player, channel, ChannelUpdate::levels, writes);
      break;
    case mus_pan_controller:
      state.pan = value;
      update_channel(player, channel, ChannelUpdate::outputs, writes);
      break;
    default: break;  // the others are not modelled
  }
}

void apply_event(FmPlayer& player, const ScoreEvent& event, Writes& writes) {
  const unsigned channel = event.channel;
  FmChannel& state = player.channels[channel];
  switch (event.type) {
    case mus_release_note: release_note(player, channel, event.note(), writes); break;
    case mus_play_note:
      if (event.with_velocity()) state.velocity = clamp_value(event.second);
      // Velocity 0 is a release, as the note-on it becomes in MIDI is.
      if (state.velocity == 0) {
        release_note(player, channel, event.note(), writes);
      } else {
        play_note(player, channel, event.note(), state.velocity, writes);
      }
      break;
    case mus_pitch_wheel:
      state.wheel = event.first;
      update_channel(player, channel, ChannelUpdate::frequency, writes);
      break;
    case mus_system_event: system_event(player, channel, event.first, writes); break;
    case mus_change_controller:
      if (names_controller(event.first)) {
        change_controller(player, channel, event.first, clamp_value(event.second), writes);
      }
      break;
    default: break;
  }
}

void end_playing(FmPlayer& player, ConversionStatus status, std::size_t offset) {
  player.ended = true;
  player.status = status;
  if (status != ConversionStatus::Ok) player.error_offset = offset;
}

ConversionStatus refuse(FmPlayer& player, ConversionStatus status, std::size_t offset) {
  player.status = status;
  player.error_offset = offset;
  player.ended = true;
  return status;
}

void set_up_chip(FmPlayer& player, Writes& writes) {
  if (player.mode == OplMode::opl3) {
    put(writes, opl3_mode_register, opl3_mode_enable);
    put(writes, opl3_four_operator_register, 0);
  }
  put(writes, opl_test_register, opl_waveform_select_enable);
  put(writes, opl_note_select_register, 0);
  put(writes, opl_rhythm_register, 0);  // melodic mode, no depths
  for (unsigned index = 0; index < player.voices.count; ++index) {
    silence_voice(player, index, writes);
  }
}

}  // namespace

ConversionStatus fm_player_start(FmPlayer& player, std::span<const std::uint8_t> mus,
                                 const GenmidiBank& bank, OplMode mode, Writes& writes) {
  player = FmPlayer{};
  player.bank = &bank;
  player.mode = mode;
  const ScoreStart start = read_score_start(mus);
  if (start.status != ConversionStatus::Ok) return refuse(player, start.status, start.error_offset);
  player.events = score_reader(start.events);
  player.status = ConversionStatus::Ok;
  reset_voice_table(player.voices, opl_voice_count(mode));
  set_up_chip(player, writes);
  return ConversionStatus::Ok;
}

bool fm_play_group(FmPlayer& player, std::uint32_t& tick, Writes& writes) {
  tick = player.elapsed_ticks;
  if (player.status != ConversionStatus::Ok || player.ended) return false;
  bool played = false;
  ScoreEvent event;
  while (read_score_event(player.events, event)) {
    std::uint32_t delta = 0;
    if (converts_to_message(event.type, event.first) &&
        !take_message_delta(player.channels[event.channel].last_event_tick, player.elapsed_ticks,
                            delta)) {
      end_playing(player, ConversionStatus::Corrupted, event.offset);
      return played;
    }
    apply_event(player, event, writes);
    played = true;
    player.elapsed_ticks += event.delay;
    if (event.last) return true;
  }
  switch (player.events.end) {
    case ScoreEnd::undefined: end_playing(player, ConversionStatus::Corrupted, event.offset); break;
    case ScoreEnd::cut_short:
      player.truncated = true;
      end_playing(player, ConversionStatus::Ok, 0);
      break;
    default: end_playing(player, ConversionStatus::Ok, 0); break;
  }
  return played;
}

void fm_player_restart(FmPlayer& player, Writes& writes) {
  if (player.status != ConversionStatus::Ok && player.status != ConversionStatus::Corrupted) {
    return;  // the header was refused: nothing plays
  }
  for (unsigned index = 0; index < player.voices.count; ++index) {
    if (voice_at(player, index).keyed) release_voice(player, index, writes);
  }
  player.channels = {};
  player.notes_held = 0;
  player.voices_needed = 0;
  rewind_score(player.events);
  player.elapsed_ticks = 0;
  player.ended = false;
  player.truncated = false;
  player.status = ConversionStatus::Ok;
  player.error_offset = 0;
}

}  // namespace brelvane
