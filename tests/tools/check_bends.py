#!/usr/bin/python3
"""Checks the pitch bends of MIDI files made from others by MIDI -> MUS -> MIDI (the MUS score at
140 ticks per second, so one MIDI tick a MUS tick), reading both with mido (Debian's
python3-mido), against the report of the conversion into MUS.

Usage: check_bends.py FOLDER     (every NAME.orig.mid beside NAME.back.mid and NAME.report.txt)

A bend's pitch is (bend - 8192) / 8192 of its channel's pitch-bend range.  The range of the
original is followed here from its controller changes: 101 and 100 select a registered
parameter (127 and 127 none), 99 and 98 a non-registered one, and data entry (6 semitones, 38
cents) sets the range while registered parameter 0 is the one selected; reset all controllers
(121) selects none and gives the range back its 2 semitones.  The round trip's file sets no
range: 2 semitones.  Every bend of the original must come back, in order on the channel the
conversion gives it, within 1/64 semitone; one beyond 2 semitones up or down is clipped, at the
top or the bottom of the score's wheel (+127/64 or -2 semitones).  The bends clipped must be the
ones the report's "Clipped" warning counts, and those over a range other than 2 semitones the
ones its pitch-bend range line counts.  Prints what differs; exits 1 when anything does, 77
(skipped) without mido or without files to check.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_round_trip import Song, channel_mapping  # noqa: E402

STEP = 1 / 64  # semitones: one step of a score's wheel
TOP = 127 / 64  # the highest position, 255
BOTTOM = -2.0  # the lowest, 0
SCALED = re.compile(r"^Pitch-bend range of the MIDI file applied to (\d+) bends?\.$", re.M)
CLIPPED = re.compile(r"^WARNING : Clipped (\d+) bends? ", re.M)


class Range:
    def __init__(self):
        self.parameter = (127, 127)
        self.non_registered = False
        self.semitones = 2
        self.cents = 0

    def follow(self, control, value):
        if control == 101:
            self.parameter = (value, self.parameter[1])
            self.non_registered = False
        elif control == 100:
            self.parameter = (self.parameter[0], value)
            self.non_registered = False
        elif control in (99, 98):
            self.non_registered = True
        elif control in (6, 38) and not self.non_registered and self.parameter == (0, 0):
            if control == 6:
                self.semitones = value
            else:
                self.cents = value
        elif control == 121:
            self.__init__()

    def semitones_of(self, pitch):
        return pitch / 8192 * (self.semitones + self.cents / 100)


def bends(song, channel_of, follow_ranges):
    """channel -> [(semitones, range in cents)] in the file's timeline."""
    ranges = {}
    found = {}
    for _, _, _, message in song.events:
        if not hasattr(message, "channel"):
            continue
        channel_range = ranges.setdefault(message.channel, Range())
        if message.type == "control_change" and follow_ranges:
            channel_range.follow(message.control, message.value)
        elif message.type == "pitchwheel":
            cents = 100 * channel_range.semitones + channel_range.cents
            found.setdefault(channel_of(message.channel), []).append(
                (channel_range.semitones_of(message.pitch), cents))
    return found


def count_in(pattern, report):
    match = pattern.search(report)
    return int(match.group(1)) if match else 0


def compare(original_path, back_path, report_path):
    original = Song(original_path)
    mapping = channel_mapping(original)
    expected = bends(original, lambda channel: mapping[channel], True)
    found = bends(Song(back_path), lambda channel: channel, False)
    with open(report_path) as handle:
        report = handle.read()
    problems = []
    clipped = 0
    scaled = 0
    for channel in sorted(set(expected) | set(found)):
        want = expected.get(channel, [])
        have = found.get(channel, [])
        if len(want) != len(have):
            problems.append("channel %d: %d bends in the original, %d after the round trip"
                            % (channel, len(want), len(have)))
            continue
        for index, ((pitch, cents), (back, _)) in enumerate(zip(want, have)):
            scaled += cents != 200
            if abs(pitch) > 2:
                clipped += 1
                edge = TOP if pitch > 0 else BOTTOM
                if back != edge:
                    problems.append("channel %d bend %d: %+.4f semitones clipped to %+.4f, not %+.4f"
                                    % (channel, index, pitch, back, edge))
            elif abs(back - pitch) > STEP + 1e-9:
                problems.append("channel %d bend %d: %+.4f semitones comes back as %+.4f"
                                % (channel, index, pitch, back))
    for name, pattern, count in (("clipped", CLIPPED, clipped), ("scaled", SCALED, scaled)):
        if count_in(pattern, report) != count:
            problems.append("%d bends %s, the report says %d" % (count, name,
                                                                count_in(pattern, report)))
    return problems, sum(len(values) for values in expected.values()), scaled, clipped


def main(argv):
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print(__doc__.strip().split("\n\n")[1])
        return 2
    folder = argv[1]
    stems = sorted(name[: -len(".orig.mid")] for name in os.listdir(folder)
                   if name.endswith(".orig.mid"))
    if not stems:
        print("no round trips to check; skipping")
        return 77
    failed = 0
    totals = [0, 0, 0]
    for stem in stems:
        paths = [os.path.join(folder, stem + suffix)
                 for suffix in (".orig.mid", ".back.mid", ".report.txt")]
        missing = [path for path in paths if not os.path.exists(path)]
        if missing:
            print("%s: missing %s" % (stem, ", ".join(missing)))
            failed += 1
            continue
        problems, count, scaled, clipped = compare(*paths)
        totals = [totals[0] + count, totals[1] + scaled, totals[2] + clipped]
        if problems:
            failed += 1
            print("%s: %d differences" % (stem, len(problems)))
            for line in problems[:20]:
                print("  " + line)
        else:
            print("%s: %d bends, %d scaled, %d clipped" % (stem, count, scaled, clipped))
    print("%d bends in all, %d scaled from the files' own ranges, %d clipped"
          % tuple(totals))
    print("%d passed, %d failed" % (len(stems) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
