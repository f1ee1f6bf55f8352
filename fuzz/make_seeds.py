#!/usr/bin/python3
"""Writes the fuzz seed corpus, fuzz/corpus/*.fuzz: small MUS scores composed for this project,
each behind the 4-byte options prefix that the fuzz target reads (see fuzz_input.hpp); and
fuzz/large/*.fuzz, inputs longer than the fuzzer's -max_len, which only the replay runs.

Usage: fuzz/make_seeds.py

The files are in the repository; run this again only to change them.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from mus_encoding import delay_bytes  # noqa: E402

# Options prefix: flags, division, capacity, tick rate.
NO_COMPRESSION, LOOP, FORMAT0, TICK_RATE, DIVISION, CAPACITY, WIDE = (1 << n for n in range(7))


def prefix(flags=0, division=0, capacity=0, rate=0):
    return bytes([flags, division, capacity, rate])


class Score:
    """A MUS score: header fields and events, as the format writes them."""

    def __init__(self, primary=1, secondary=0, instruments=(), start=None, signature=b"MUS\x1a"):
        self.primary, self.secondary = primary, secondary
        self.instruments, self.start, self.signature = list(instruments), start, signature
        self.events = bytearray()
        self.last = None

    def _event(self, kind, channel, *data):
        self.last = len(self.events)
        self.events += bytes([kind << 4 | channel, *data])
        return self

    def release(self, ch, note): return self._event(0, ch, note)
    def play(self, ch, note, velocity=None):
        return self._event(1, ch, note) if velocity is None else self._event(1, ch, note | 0x80, velocity)
    def wheel(self, ch, position): return self._event(2, ch, position)
    def system(self, ch, controller): return self._event(3, ch, controller)
    def control(self, ch, controller, value): return self._event(4, ch, controller, value)
    def end(self, ch=0): return self._event(6, ch)
    def raw(self, data):
        self.last = None
        self.events += bytes(data)
        return self

    def delay(self, ticks):
        self.events[self.last] |= 0x80
        self.events += delay_bytes(ticks)
        return self

    def build(self, pad=True):
        start = self.start if self.start is not None else 16 + 2 * len(self.instruments)
        head = bytearray(self.signature)
        for value in (len(self.events), start, self.primary, self.secondary,
                      len(self.instruments), 0, *self.instruments):
            head += bytes([value & 0xFF, value >> 8 & 0xFF])
        if pad and len(head) < start:
            head += bytes(start - len(head))
        return bytes(head) + bytes(self.events)


def melody():
    """A short tune on one channel: notes with and without velocity, a release, rests."""
    s = Score(primary=1, instruments=[19])
    s.control(0, 0, 19).control(0, 3, 100)
    for note, ticks in ((60, 35), (64, 35), (67, 70), (72, 140)):
        s.play(0, note, 100).delay(ticks).release(0, note)
    s.play(0, 67).delay(20).release(0, 67).delay(70)
    return s.end().build()


def band():
    """Five melodic channels and percussion, every controller, pitch wheel and system event."""
    s = Score(primary=5, secondary=1, instruments=[0, 33, 48, 73, 81, 135])
    for ch in range(5):
        s.control(ch, 0, ch * 8).control(ch, 3, 90 + ch).control(ch, 4, 64)
    s.play(15, 36, 127).play(15, 42, 90).delay(17)
    for controller in range(1, 10):
        s.control(1, controller, controller * 13)
    for position in (0, 64, 128, 192, 255):
        s.wheel(2, position).delay(3)
    for controller in range(10, 15):
        s.system(3, controller)
    s.play(4, 50, 60).play(0, 62).play(1, 65).delay(1000)
    for ch in range(5):
        s.release(ch, 50 + ch)
    s.release(15, 36).delay(128)
    return s.end().build()


def all_channels():
    """Fifteen melodic channels and percussion: every MIDI channel in use."""
    s = Score(primary=15)
    for ch in range(16):
        s.play(ch, 40 + ch, 70 + ch).delay(ch)
    for ch in reversed(range(16)):
        s.release(ch, 40 + ch)
    return s.delay(5).end().build()


def percussion_first():
    """Channel 15 first: it takes MIDI channel 9 and shifts nothing."""
    s = Score(primary=2)
    s.play(15, 38, 100).play(0, 60, 80).play(1, 64, 80).delay(70)
    return s.release(15, 38).release(0, 60).release(1, 64).end().build()


def long_delays():
    """Delays at every size of variable-length quantity, up to 2^28 - 1."""
    s = Score(primary=1)
    for ticks in (0, 127, 128, 16383, 16384, 2097151, 2097152, 268435455):
        s.play(0, 60, 64).delay(ticks)
    return s.end().build()


def time_wraps():
    """Delays that add up past 2^32 ticks: channel 0's second note comes 5 ticks (modulo 2^32)
    after its first, while the gap after channel 1's note does not fit a MIDI delta."""
    s = Score(primary=2)
    s.play(0, 60, 100).delay(1 << 27).play(1, 64, 100).delay((1 << 32) - (1 << 27) + 5)
    return s.play(0, 62).delay(1).end().build()


def odd_values():
    """Values the MIDI side cannot hold as they are: velocity, controller values above 127,
    controllers outside the map, a note number above 127."""
    s = Score(primary=1)
    s.raw([0x10, 0xBC, 0xFF]).control(0, 3, 200).control(0, 0, 130).delay(4)
    s.control(0, 15, 1).system(0, 15).control(0, 200, 3).delay(9)
    s.release(0, 0xFF).play(0, 61).end()
    return s.build()


def truncated():
    """No score-end event: the input ends inside a play-note event."""
    return Score(primary=1).play(0, 60, 100).delay(35).raw([0x10, 0xBC]).build()


def undefined_event():
    """An event of type 5, which the format does not define."""
    return Score(primary=1).play(0, 60, 100).delay(10).raw([0x50, 0x00]).end().build()


def long_score(events):
    """Many notes on one channel, to fill small track buffers."""
    s = Score(primary=1)
    for i in range(events):
        s.play(0, 30 + i % 60, 1 + i % 127).delay(1 + i % 200)
    return s.end().build()


def busy_score(events):
    """Notes on eight channels, enough for a MIDI file of more than 64 KB (the file writer's
    buffer) when every status byte is written."""
    s = Score(primary=8)
    for i in range(events):
        s.play(i % 8, 30 + i % 60, 1 + i % 127).delay(i % 3)
    return s.end().build()


def main():
    seeds = {
        "empty": prefix() + Score(primary=0).end().build(),
        "no-events": prefix() + Score(primary=0).build(),
        "melody": prefix() + melody(),
        "melody-nocomp": prefix(NO_COMPRESSION) + melody(),
        "melody-loop-format0": prefix(LOOP | FORMAT0) + melody(),
        "melody-rate140": prefix(TICK_RATE, rate=139) + melody(),
        "melody-division96-rate70": prefix(TICK_RATE | DIVISION, 96, rate=69) + melody(),
        "melody-invalid-division": prefix(DIVISION | WIDE, 0x80) + melody(),
        "melody-invalid-rate": prefix(TICK_RATE | WIDE, rate=201) + melody(),
        "melody-tempo-too-long": prefix(TICK_RATE | DIVISION | WIDE, 0x7F, rate=1) + melody(),
        "melody-negative-capacity": prefix(CAPACITY | WIDE, capacity=0) + melody(),
        "band": prefix() + band(),
        "band-loop": prefix(LOOP) + band(),
        "band-format0-nocomp": prefix(FORMAT0 | NO_COMPRESSION) + band(),
        "all-channels": prefix() + all_channels(),
        "all-channels-format0-loop": prefix(FORMAT0 | LOOP) + all_channels(),
        "percussion-first": prefix() + percussion_first(),
        "long-delays": prefix() + long_delays(),
        "long-delays-loop": prefix(LOOP) + long_delays(),
        "odd-values": prefix() + odd_values(),
        "time-wraps": prefix() + time_wraps(),
        "truncated": prefix() + truncated(),
        "undefined-event": prefix() + undefined_event(),
        "too-many-channels": prefix() + Score(primary=16).play(0, 60).end().build(),
        "not-mus": prefix() + Score(signature=b"MThd").end().build(),
        "cut-header": prefix() + Score().end().build()[:11],
        "cut-instruments": prefix() + Score(instruments=[1, 2, 3]).build()[:19],
        "start-past-end": prefix() + Score(start=400).play(0, 60).end().build(pad=False),
        "start-in-header": prefix() + Score(start=2).play(0, 60).end().build(),
        "buffer-full-1k": prefix(CAPACITY, capacity=1) + long_score(400),
        "buffer-2k-format0": prefix(CAPACITY | FORMAT0, capacity=2) + long_score(400),
    }
    large = {
        "past-the-write-buffer": prefix(NO_COMPRESSION) + busy_score(20000),
    }
    here = os.path.dirname(os.path.abspath(__file__))
    for folder, files in (("corpus", seeds), ("large", large)):
        os.makedirs(os.path.join(here, folder), exist_ok=True)
        for name, data in sorted(files.items()):
            with open(os.path.join(here, folder, name + ".fuzz"), "wb") as out:
                out.write(data)
        print("wrote %d inputs to %s" % (len(files), os.path.join(here, folder)))


if __name__ == "__main__":
    main()
