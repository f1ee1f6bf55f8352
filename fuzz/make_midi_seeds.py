#!/usr/bin/python3
"""Writes the seed corpus of the MIDI-to-MUS fuzz target, fuzz/midi_corpus/*.fuzz: small
Standard MIDI Files composed for this project, each behind the tick-rate byte that the target
reads (see midi_conversion_check.hpp).

Usage: fuzz/make_midi_seeds.py

The files are in the repository; run this again only to change them.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
# A MIDI variable-length quantity is written as a MUS delay is.
from mus_encoding import delay_bytes as vlq  # noqa: E402

# Tick-rate bytes: the default (140), 4 x the byte, and the special values.
DEFAULT, RATE_70, RATE_1, OUT_OF_RANGE = 0, 253, 251, 254


class Track:
    """Events after their delta times; with `running` a repeated status byte is left out."""

    def __init__(self, running=False):
        self.body = bytearray()
        self.running = running
        self.last = None

    def _channel(self, delta, status, *data):
        self.body += vlq(delta)
        if not (self.running and status == self.last):
            self.body.append(status)
        self.last = status
        self.body += bytes(data)
        return self

    def on(self, delta, ch, note, velocity): return self._channel(delta, 0x90 | ch, note, velocity)
    def off(self, delta, ch, note, velocity=64): return self._channel(delta, 0x80 | ch, note, velocity)
    def touch(self, delta, ch, note, value): return self._channel(delta, 0xA0 | ch, note, value)
    def control(self, delta, ch, number, value): return self._channel(delta, 0xB0 | ch, number, value)
    def program(self, delta, ch, program): return self._channel(delta, 0xC0 | ch, program)
    def pressure(self, delta, ch, value): return self._channel(delta, 0xD0 | ch, value)
    def bend(self, delta, ch, value): return self._channel(delta, 0xE0 | ch, value & 0x7F, value >> 7)

    def meta(self, delta, kind, data=b""):
        self.body += vlq(delta) + bytes([0xFF, kind]) + vlq(len(data)) + bytes(data)
        self.last = None
        return self

    def tempo(self, delta, microseconds):
        return self.meta(delta, 0x51, struct.pack(">L", microseconds)[1:])

    def sysex(self, delta, data, status=0xF0):
        self.body += vlq(delta) + bytes([status]) + vlq(len(data)) + bytes(data)
        self.last = None
        return self

    def end(self, delta=0):
        return self.meta(delta, 0x2F)

    def raw(self, data):
        self.body += bytes(data)
        return self

    def chunk(self):
        return b"MTrk" + struct.pack(">L", len(self.body)) + bytes(self.body)


def midi(tracks, fmt=1, division=96, count=None, chunks_before=b""):
    count = len(tracks) if count is None else count
    return (b"MThd" + struct.pack(">LHHH", 6, fmt, count, division) + chunks_before +
            b"".join(t.chunk() for t in tracks))


def tune(running=True):
    """A melody on one channel with a program, volume and a bend."""
    t = Track(running).meta(0, 0x03, b"tune").program(0, 0, 19).control(0, 0, 7, 100)
    for note, length in ((60, 48), (64, 48), (67, 96), (72, 192)):
        t.on(0, 0, note, 100).on(length, 0, note, 0)
    return t.bend(0, 0, 8192).bend(10, 0, 16383).end(96)


def band():
    """A conductor track with tempo changes and four channels, percussion among them."""
    conductor = Track().meta(0, 0x58, b"\x04\x02\x18\x08").tempo(0, 600000)
    conductor.tempo(384, 400000).tempo(384, 450000).end(384)
    tracks = [conductor]
    for ch, base in ((0, 48), (1, 60), (9, 35), (12, 72)):
        t = Track(running=ch % 2 == 0).program(0, ch, ch * 5).control(0, ch, 10, 20 + ch)
        for i in range(8):
            t.on(0 if i == 0 else 24, ch, base + i, 80 + i * 5).off(24, ch, base + i)
        tracks.append(t.end())
    return midi(tracks, division=192)


def controllers():
    """Every controller number, the aftertouches, sysex and meta events MUS has no place for."""
    t = Track(running=True)
    for number in range(128):
        t.control(0, 3, number, number // 2)
    t.touch(1, 3, 60, 10).pressure(0, 3, 20).sysex(0, b"\x7e\x7f\x09\x01\xf7")
    t.sysex(0, b"\x01\x02", 0xF7).meta(0, 0x01, b"text").on(0, 3, 60, 1)
    return midi([t.end()], fmt=0)


def smpte(division):
    t = Track().tempo(0, 250000).on(0, 0, 60, 100).on(1000, 0, 60, 0).on(3, 1, 61, 50).end(25)
    return midi([t], fmt=0, division=division)


def percussion_only():
    t = Track(running=True)
    for note in (35, 38, 42, 46, 49):
        t.on(0, 9, note, 127).on(12, 9, note, 0)
    return midi([t.end()])


def all_channels():
    t = Track()
    for ch in range(16):
        t.on(0, ch, 40 + ch, 1 + ch * 8)
    for ch in range(16):
        t.off(5, ch, 40 + ch)
    return midi([t.end(1000)], fmt=0)


def ties():
    """Events at one tick on three tracks, and a tempo change on each at that tick."""
    tracks = []
    for ch in range(3):
        tracks.append(Track().tempo(10, 300000 + 100000 * ch).on(0, ch, 60, 100)
                      .on(0, ch, 60, 0).end())
    return midi(tracks, division=70)


def seeds():
    yield "tune", DEFAULT, midi([tune()])
    yield "tune-no-running-status-rate-70", RATE_70, midi([tune(running=False)], fmt=0)
    yield "tune-rate-1", RATE_1, midi([tune()])
    yield "tune-rate-out-of-range", OUT_OF_RANGE, midi([tune()])
    yield "band", DEFAULT, band()
    yield "band-rate-1000", 250, band()
    yield "controllers", DEFAULT, controllers()
    yield "smpte-25", DEFAULT, smpte(0xE728)
    yield "smpte-29.97", 35, smpte(0xE364)
    yield "percussion-only", DEFAULT, percussion_only()
    yield "all-channels", DEFAULT, all_channels()
    yield "ties", DEFAULT, ties()
    yield "unknown-chunks", DEFAULT, midi([tune()], chunks_before=b"XFIH\x00\x00\x00\x02ab")
    yield "long-header", DEFAULT, (b"MThd" + struct.pack(">LHHH", 8, 0, 1, 96) + b"\x00\x00" +
                                   tune().chunk())
    yield "format-2", DEFAULT, midi([tune(), tune()], fmt=2)
    yield "empty-track", DEFAULT, midi([Track()])
    yield "no-tracks", DEFAULT, midi([])
    yield "missing-track", DEFAULT, midi([tune()], count=2)
    yield "cut-track", DEFAULT, midi([tune()])[:-7]
    yield "no-running-status", DEFAULT, midi([Track().raw(b"\x00\x3c\x40")])
    yield "system-message", DEFAULT, midi([Track().raw(b"\x00\xf2\x00\x00")])
    yield "long-delta", DEFAULT, midi([Track().on(0, 0, 60, 1).raw(b"\x8f\xff\xff\xff\x00")])
    yield "longest-time", DEFAULT, midi([Track().on(0, 0, 60, 1).off(0x0FFFFFFF, 0, 60)],
                                        division=70)
    yield "too-long-in-time", DEFAULT, midi([Track().on(0, 0, 60, 1).off(0x0FFFFFFF, 0, 60)
                                             .end(1)], division=70)
    yield "slow-tempo", DEFAULT, midi([Track().tempo(0, 0xFFFFFF).on(0, 0, 60, 1).on(5000, 0, 60, 0)
                                       .end()], division=1)
    yield "not-midi", DEFAULT, b"MUS\x1a\x00\x00"


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "midi_corpus")
    os.makedirs(folder, exist_ok=True)
    for name, rate, data in seeds():
        with open(os.path.join(folder, name + ".fuzz"), "wb") as out:
            out.write(bytes([rate]) + data)


if __name__ == "__main__":
    main()
