#!/usr/bin/python3
"""Checks a MIDI file made from another by MIDI -> MUS -> MIDI (at 140 ticks per second, with
`loop` so that tracks end at the score's end), reading both with mido (Debian's python3-mido).

Usage: check_round_trip.py ORIGINAL.mid ROUND_TRIP.mid
       check_round_trip.py FOLDER...     (every NAME.orig.mid beside its NAME.back.mid)

Every note of the original must be in the round trip, on the channel the conversion gives it,
at the same pitch, starting within one MUS tick (1/140 s) of its time in the original, and the
song's length must match within one tick.  The channels: MIDI to MUS numbers the melodic
channels used in ascending order and keeps percussion; MUS to MIDI gives them MIDI channels 0 to
8 and 10 to 15 in the order they first appear, which is the order of each channel's first event
that a MUS score keeps.  Times count from the start of the file: silence before the first note
is kept.  Prints what differs; exits 1 when anything does, 77 (skipped) without mido or
without a pair of files to check.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from independent_reader import load_mido  # noqa: E402

mido = load_mido()

TICK = 1 / 140
TOLERANCE = TICK + 1e-9
PERCUSSION = 9
# MIDI controllers a MUS score keeps: bank select, modulation, volume, pan, expression, reverb,
# chorus, sustain, soft pedal, all sounds off, all notes off, mono, poly, reset all controllers.
KEPT_CONTROLLERS = {0, 1, 7, 10, 11, 91, 93, 64, 67, 120, 123, 126, 127, 121}


def division_of(path):
    """Seconds per tick at a tempo of 1 microsecond per quarter, or for SMPTE the fixed seconds
    per tick (with None as the per-quarter figure), from the header's own bytes."""
    with open(path, "rb") as handle:
        head = handle.read(14)
    division = struct.unpack(">H", head[12:14])[0]
    if division & 0x8000:
        rate = {-24: 24, -25: 25, -29: 30000 / 1001, -30: 30}[struct.unpack(">b", head[12:13])[0]]
        return None, 1 / (rate * (division & 0xFF))
    return division, None


class Song:
    """The events of a file with absolute ticks and seconds, from mido's reading of it."""

    def __init__(self, path):
        self.path = path
        midi = mido.MidiFile(path)
        per_quarter, smpte_seconds = division_of(path)
        self.events = []  # (tick, track, index, message)
        self.track_ends = []
        for number, track in enumerate(midi.tracks):
            tick = 0
            for index, message in enumerate(track):
                tick += message.time
                self.events.append((tick, number, index, message))
            self.track_ends.append(tick)
        self.events.sort(key=lambda event: event[:3])
        # The tempo map: (tick, seconds at that tick, seconds per tick from there).
        self.tempo_map = []
        if smpte_seconds is not None:
            self.tempo_map.append((0, 0.0, smpte_seconds))
        else:
            self.tempo_map.append((0, 0.0, 500000 / 1e6 / per_quarter))
            for tick, _, _, message in self.events:
                if message.type != "set_tempo":
                    continue
                start, seconds, rate = self.tempo_map[-1]
                if tick == start:
                    self.tempo_map[-1] = (start, seconds, message.tempo / 1e6 / per_quarter)
                else:
                    self.tempo_map.append((tick, seconds + (tick - start) * rate,
                                           message.tempo / 1e6 / per_quarter))

    def seconds(self, tick):
        for start, seconds, rate in reversed(self.tempo_map):
            if start <= tick:
                return seconds + (tick - start) * rate
        raise AssertionError("no tempo before tick %d" % tick)

    def written(self):
        """The channel events a MUS score keeps, in the file's timeline."""
        for event in self.events:
            message = event[3]
            if message.type in ("note_on", "note_off", "pitchwheel", "program_change"):
                yield event
            elif message.type == "control_change" and message.control in KEPT_CONTROLLERS:
                yield event

    def notes(self, channel_of=lambda channel: channel):
        """(channel, pitch) -> the start times of its notes, ascending."""
        notes = {}
        for tick, _, _, message in self.events:
            if message.type == "note_on" and message.velocity > 0:
                key = (channel_of(message.channel), message.note)
                notes.setdefault(key, []).append(self.seconds(tick))
        return notes

    def length(self):
        return self.seconds(max(self.track_ends, default=0))


def channel_mapping(song):
    """Original MIDI channel -> its channel after MIDI -> MUS -> MIDI."""
    first = {}
    for event in song.written():
        first.setdefault(event[3].channel, event[:3])
    melodic = sorted(channel for channel in first if channel != PERCUSSION)
    mus_of = {channel: number for number, channel in enumerate(melodic)}
    mus_of[PERCUSSION] = 15
    mapping = {}
    free = [channel for channel in range(16) if channel != PERCUSSION]
    # MUS channels in the order they first appear; each takes the next free MIDI channel.
    for channel in sorted(first, key=lambda c: first[c]):
        mapping[channel] = PERCUSSION if mus_of[channel] == 15 else free.pop(0)
    return mapping


def compare(original_path, round_trip_path):
    """What differs, as lines of text."""
    original = Song(original_path)
    back = Song(round_trip_path)
    written = list(original.written())
    start = 0.0
    mapping = channel_mapping(original)
    expected = original.notes(lambda channel: mapping[channel])
    found = back.notes()
    problems = []
    for key in sorted(set(expected) | set(found)):
        channel, pitch = key
        want = [time - start for time in expected.get(key, [])]
        have = found.get(key, [])
        if len(want) != len(have):
            problems.append("channel %d note %d: %d notes in the original, %d after the round trip"
                            % (channel, pitch, len(want), len(have)))
            continue
        for time, other in zip(want, have):
            if abs(time - other) > TOLERANCE:
                problems.append("channel %d note %d at %.4f s comes back at %.4f s (%+.2f ticks)"
                                % (channel, pitch, time, other, (other - time) / TICK))
    length, length_back = original.length() - start, back.length()
    if abs(length - length_back) > TOLERANCE:
        problems.append("the song lasts %.4f s, after the round trip %.4f s (%+.2f ticks)"
                        % (length, length_back, (length_back - length) / TICK))
    notes = sum(len(times) for times in expected.values())
    return problems, notes, length


def pairs_in(folder):
    for name in sorted(os.listdir(folder)):
        if name.endswith(".orig.mid"):
            stem = name[: -len(".orig.mid")]
            yield stem, os.path.join(folder, name), os.path.join(folder, stem + ".back.mid")


def main(argv):
    if len(argv) == 3 and not os.path.isdir(argv[1]):
        pairs = [(os.path.basename(argv[1]), argv[1], argv[2])]
    elif len(argv) >= 2 and all(os.path.isdir(folder) for folder in argv[1:]):
        pairs = [pair for folder in argv[1:] for pair in pairs_in(folder)]
    else:
        print(__doc__.strip().split("\n\n")[1])
        return 2
    if not pairs:
        print("no round trips to check; skipping")
        return 77
    failed = 0
    for name, original, round_trip in pairs:
        if not os.path.exists(round_trip):
            print("%s: no round trip (%s)" % (name, round_trip))
            failed += 1
            continue
        problems, notes, length = compare(original, round_trip)
        if problems:
            failed += 1
            print("%s: %d differences" % (name, len(problems)))
            for line in problems[:20]:
                print("  " + line)
        else:
            print("%s: %d notes, %.1f s: every note within one tick" % (name, notes, length))
    print("%d passed, %d failed" % (len(pairs) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
