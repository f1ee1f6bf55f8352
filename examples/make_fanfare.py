#!/usr/bin/env python3
"""Writes fanfare.mus, the example score: a short brass fanfare in C major.

Four channels: trumpet melody (MUS channel 0), horn harmony (1), tuba bass (2) and drums (15).
The score runs at 140 ticks per second; a quarter note lasts 70 ticks (120 beats per minute).
Run it from this folder: python3 make_fanfare.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from mus_encoding import delay_bytes, header  # noqa: E402

QUARTER = 70

# (start in quarters, length in quarters, note) for each channel.
MELODY = [(0, 0.5, 67), (0.5, 0.5, 67), (1, 0.5, 67), (1.5, 0.5, 72), (2, 2, 76),
          (4, 0.5, 74), (4.5, 0.5, 72), (5, 0.5, 74), (5.5, 0.5, 76), (6, 2, 79),
          (8, 1, 77), (9, 1, 76), (10, 1, 74), (11, 1, 71), (12, 4, 72)]
HARMONY = [(0, 2, 64), (2, 2, 67), (4, 2, 65), (6, 2, 71), (8, 2, 69), (10, 2, 67), (12, 4, 64)]
BASS = [(0, 2, 48), (2, 2, 43), (4, 2, 41), (6, 2, 43), (8, 2, 45), (10, 2, 43), (12, 4, 36)]
DRUMS = [(q, 0.25, 36 if q % 2 == 0 else 38) for q in range(0, 12)] + [(12, 1, 49)]


def main():
    # Events as (time in ticks, order, event bytes without the delay bit).
    events = []
    setup = [(0, 56), (1, 60), (2, 58)]  # instruments: trumpet, french horn, tuba
    for channel, program in setup:
        events.append((0, 0, bytes([0x40 | channel, 0, program])))        # instrument
        events.append((0, 0, bytes([0x40 | channel, 3, 110])))            # volume
        events.append((0, 0, bytes([0x40 | channel, 4, 40 + 24 * channel])))  # pan
    for channel, part, velocity in ((0, MELODY, 110), (1, HARMONY, 80), (2, BASS, 95),
                                    (15, DRUMS, 100)):
        for start, length, note in part:
            on = int(start * QUARTER)
            off = int((start + length) * QUARTER) - 2
            events.append((on, 2, bytes([0x10 | channel, note | 0x80, velocity])))
            events.append((off, 1, bytes([0x00 | channel, note])))
    events.sort(key=lambda e: (e[0], e[1]))

    body = bytearray()
    for index, (time, _, data) in enumerate(events):
        following = events[index + 1][0] if index + 1 < len(events) else time
        if following > time:
            body += bytes([data[0] | 0x80]) + data[1:] + delay_bytes(following - time)
        else:
            body += data
    body += bytes([0x60])  # score end

    # The header lists every instrument the score plays: the programs, and percussion note n as
    # instrument 100 + n.
    score = header(len(body), 3, instruments=[56, 58, 60, 136, 138, 149]) + bytes(body)
    with open("fanfare.mus", "wb") as handle:
        handle.write(score)


if __name__ == "__main__":
    main()
