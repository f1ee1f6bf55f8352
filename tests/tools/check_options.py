#!/usr/bin/python3
"""Checks -rate, -loop, -type0 and -init through the binary, reading the files back with mido.

Usage: check_options.py BRELVANE_BINARY

- With -rate 140, every channel event's absolute time from mido's own tempo map is within one
  microsecond per tick of the score's time (ticks / 140 seconds), whatever -t says.
- With -loop, every channel track ends at the score's total tick count, and no note is left
  sounding at the end of any channel track.
- With -init, each channel track's first events are the seven setup controller changes at tick
  0 (in format 0, every channel's, in the order the channels first play), and its other events
  are those of the file without -init.
- With -type0, mido sees the same events at the same absolute times as in the format-1 file.
Exits 77 (skipped) when mido is missing and BRELVANE_REQUIRE_MIDI_READER is not set.
"""
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from mus_encoding import delay_bytes, header  # noqa: E402

from independent_reader import load_mido

mido = load_mido()


def compose(seed, groups):
    """A MUS score of random groups of events on 6 channels; returns (bytes, event ticks, total)."""
    rng = random.Random(seed)
    body = bytearray()
    times = []
    now = 0
    sounding = {}
    for _ in range(groups):
        group = []
        for _ in range(rng.randint(1, 4)):
            channel = rng.choice([0, 1, 2, 3, 4, 15])
            kind = rng.random()
            if kind < 0.45:
                note = rng.randint(30, 90)
                group.append(bytes([0x10 | channel, note | 0x80, rng.randint(1, 127)]))
                sounding.setdefault(channel, []).append(note)
            elif kind < 0.8 and sounding.get(channel):
                group.append(bytes([0x00 | channel, sounding[channel].pop()]))
            elif kind < 0.9:
                group.append(bytes([0x20 | channel, rng.randint(0, 255)]))
            else:
                group.append(bytes([0x40 | channel, rng.choice([0, 3, 4, 5]), rng.randint(0, 127)]))
        delay = rng.choice([0, 1, 2, 5, 17, 35, 70, 140, 300, 1000])
        for index, event in enumerate(group):
            times.append(now)
            if index == len(group) - 1 and delay:
                body += bytes([event[0] | 0x80]) + event[1:] + delay_bytes(delay)
            else:
                body += event
        now += delay
    body += bytes([0x60])
    return header(len(body), 5) + bytes(body), times, now


def convert(binary, mus_path, mid_path, *options):
    run = subprocess.run([binary, mus_path, mid_path, "-nodisp", *options],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if run.returncode != 0 or run.stderr:
        raise AssertionError("%s %s failed: %r %r" % (mus_path, options, run.stdout, run.stderr))
    return mido.MidiFile(mid_path, clip=False)


def channel_events_in_seconds(midi):
    """Absolute seconds of every channel message, by mido's merged playback with its tempo map."""
    seconds = []
    now = 0.0
    for message in midi:  # mido merges the tracks and turns ticks into seconds
        now += message.time
        if not message.is_meta:
            seconds.append(now)
    return seconds


def events_in_ticks(midi):
    """(absolute tick, message bytes) of every channel message, track by track merged and sorted."""
    events = []
    for track in midi.tracks:
        tick = 0
        for message in track:
            tick += message.time
            if not message.is_meta:
                events.append((tick, tuple(message.bytes())))
    return sorted(events)


SETUP = [(121, 0), (101, 0), (100, 0), (6, 2), (38, 0), (101, 127), (100, 127)]


def channel_events(track):
    """(absolute tick, message) of the channel messages of a track."""
    events = []
    tick = 0
    for message in track:
        tick += message.time
        if not message.is_meta:
            events.append((tick, message))
    return events


def notes_left_sounding(track):
    sounding = set()
    for _, message in channel_events(track):
        if message.type == "note_on" and message.velocity > 0:
            sounding.add((message.channel, message.note))
        elif message.type in ("note_on", "note_off"):
            sounding.discard((message.channel, message.note))
    return sounding


def is_setup(events, channel):
    """Whether `events` are the setup controller changes of `channel` at tick 0."""
    return [(tick, m.type, m.channel, getattr(m, "control", None), getattr(m, "value", None))
            for tick, m in events] == \
        [(0, "control_change", channel, control, value) for control, value in SETUP]


def check_setup(seed, plain, setup, single):
    """What is wrong with the -init file `setup` against the same file without it, `plain`."""
    problems = []
    if single:
        events, rest = channel_events(setup.tracks[0]), channel_events(plain.tracks[0])
        channels = []
        for _, message in rest:
            if message.channel not in channels:
                channels.append(message.channel)
        for index, channel in enumerate(channels):
            if not is_setup(events[7 * index:7 * index + 7], channel):
                problems.append("seed %d -type0 -init: no setup of channel %d in its place" %
                                (seed, channel))
        events = events[7 * len(channels):]
        if [(t, m.bytes()) for t, m in events] != [(t, m.bytes()) for t, m in rest]:
            problems.append("seed %d -type0 -init: the score's events differ" % seed)
        return problems
    for number, (track, other) in enumerate(zip(setup.tracks[1:], plain.tracks[1:])):
        events, rest = channel_events(track), channel_events(other)
        if not rest:
            continue
        if not is_setup(events[:7], rest[0][1].channel):
            problems.append("seed %d -init: track %d does not begin with its setup" % (seed, number))
        if [(t, m.bytes()) for t, m in events[7:]] != [(t, m.bytes()) for t, m in rest]:
            problems.append("seed %d -init: the events of track %d differ" % (seed, number))
    return problems


def main(binary):
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for seed in range(6):
            mus, times, total = compose(seed, 400)
            mus_path = os.path.join(folder, "score%d.mus" % seed)
            with open(mus_path, "wb") as handle:
                handle.write(mus)
            mid = os.path.join(folder, "out.mid")

            for division in ("0", "96", "140", "480", "1000"):
                midi = convert(binary, mus_path, mid, "-rate", "140", "-t", division)
                got = channel_events_in_seconds(midi)
                want = sorted(t / 140.0 for t in times)
                if len(got) != len(want):
                    print("seed %d -t %s: %d events, want %d" % (seed, division, len(got), len(want)))
                    failures += 1
                    continue
                for g, w in zip(got, want):
                    if abs(g - w) > (w * 140.0) * 1e-6 + 1e-9:
                        print("seed %d -t %s: event at %.9f s, score says %.9f s" %
                              (seed, division, g, w))
                        failures += 1
                        break

            for extra in ((), ("-type0",)):
                midi = convert(binary, mus_path, mid, "-loop", *extra)
                for index, track in enumerate(midi.tracks[1:] if not extra else midi.tracks):
                    end = sum(message.time for message in track)
                    if end != total:
                        print("seed %d -loop %s: track %d ends at %d, score at %d" %
                              (seed, extra, index, end, total))
                        failures += 1
                    if notes_left_sounding(track):
                        print("seed %d -loop %s: track %d ends with notes sounding: %s" %
                              (seed, extra, index, sorted(notes_left_sounding(track))))
                        failures += 1

            for extra in ((), ("-type0",), ("-nocomp",), ("-loop", "-type0")):
                plain = convert(binary, mus_path, mid, *extra)
                setup = convert(binary, mus_path, mid, "-init", *extra)
                for problem in check_setup(seed, plain, setup, "-type0" in extra):
                    print(problem)
                    failures += 1

            for extra in ((), ("-loop",), ("-nocomp",), ("-t", "240")):
                format1 = events_in_ticks(convert(binary, mus_path, mid, *extra))
                single = convert(binary, mus_path, mid, "-type0", *extra)
                if single.type != 0 or len(single.tracks) != 1:
                    print("seed %d: -type0 gave format %d with %d tracks" %
                          (seed, single.type, len(single.tracks)))
                    failures += 1
                if events_in_ticks(single) != format1:
                    print("seed %d %s: -type0 events differ from format 1" % (seed, extra))
                    failures += 1
    print("option checks: %s" % ("all passed" if not failures else "%d failed" % failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
