#!/usr/bin/python3
"""Writes the seed corpus of the GENMIDI fuzz target, fuzz/genmidi_corpus/*.fuzz: FM banks
composed for this project (no game's bank), alone, followed by the MUS scores of make_seeds.py
that the target plays with them, cut short or damaged.

Usage: fuzz/make_genmidi_seeds.py

The files are in the repository; run this again only to change them.

A GENMIDI lump: "#OPL_II#", 175 instruments of 36 bytes (flags, fine tuning, fixed note, two
voices of 16 bytes: modulator 6 bytes, feedback, carrier 6 bytes, an unused byte, a signed
16-bit base note offset), then 175 names of 32 bytes.
"""
import os
import struct

from make_seeds import Score, all_channels, band, melody, odd_values, percussion_first, \
    time_wraps, truncated, undefined_event

SIZE = 11908


def operator(characteristic, attack_decay, sustain_release, waveform, key_scale, level):
    return bytes([characteristic, attack_decay, sustain_release, waveform, key_scale, level])


def voice(index, offset=0, carrier_level=0):
    """A sound of its own for each instrument: multipliers, envelopes and waveforms vary."""
    modulator = operator(0x20 | index % 16, 0xF0 | index % 16, 0x40 | index % 16, index % 4,
                         (index % 4) << 6, 0x10 + index % 32)
    carrier = operator(0x21, 0xD0 | index % 8, 0x25, (index // 4) % 4, 0, carrier_level)
    return modulator + bytes([index % 16]) + carrier + b"\0" + struct.pack("<h", offset)


def instrument(index, flags=0, fine=128, fixed=60, offsets=(0, 0)):
    return struct.pack("<HBB", flags, fine, fixed) + voice(index, offsets[0]) + \
        voice(index + 1, offsets[1], 8)


def bank(changes=None, names=None):
    """Melodic instruments every fourth double-voice and every seventh fixed-pitch, percussion at
    fixed notes; `changes` maps an index to keyword arguments of `instrument`, `names` an index
    to the 32 bytes of its name."""
    changes = changes or {}
    instruments = b""
    for index in range(175):
        flags = (4 if index % 4 == 1 else 0) | (1 if index % 7 == 3 or index >= 128 else 0)
        arguments = dict(flags=flags, fine=128 + (index % 5) * 8, fixed=30 + index % 60,
                         offsets=(-12 if index % 3 == 0 else 0, 12 if index % 4 == 1 else 0))
        arguments.update(changes.get(index, {}))
        instruments += instrument(index, **arguments)
    names = names or {}
    lump = b"#OPL_II#" + instruments + b"".join(
        names.get(index, ("Sound %d" % index).encode().ljust(32, b"\0")) for index in range(175))
    assert len(lump) == SIZE
    return lump


def seeds():
    sound = bank()
    yield "bank", sound
    for name, score in (("melody", melody()), ("band", band()), ("all-channels", all_channels()),
                        ("percussion-first", percussion_first()), ("odd-values", odd_values()),
                        ("time-wraps", time_wraps()), ("truncated", truncated()),
                        ("undefined-event", undefined_event())):
        yield "bank-" + name, sound + score
    crowd = Score(primary=8)
    for i in range(40):
        crowd.control(i % 8, 0, 1 + 4 * (i % 8)).play(i % 8, 30 + i, 100).delay(i % 2)
    yield "bank-more-notes-than-voices", sound + crowd.end().build()
    yield "bank-not-mus", sound + b"MThd\0\0\0\6"
    yield "bank-header-cut", sound + melody()[:10]
    yield "empty", b""
    yield "signature-only", b"#OPL_II#"
    yield "not-genmidi", b"#OPL_III" + sound[8:]
    yield "cut-in-instruments", sound[:3000]
    yield "cut-in-names", sound[:11000]
    yield "fixed-note-out-of-range", bank({140: dict(fixed=200)})
    yield "note-offset-out-of-range", bank({9: dict(flags=4, offsets=(0, 300))})
    yield "extreme-values", bank({0: dict(fine=0, offsets=(-128, 127)),
                                  5: dict(flags=0xFFFF, fine=255, fixed=127, offsets=(127, -128)),
                                  130: dict(fixed=0), 131: dict(fixed=127)},
                                 {0: bytes(range(224, 256)), 1: b"\xff" * 32,
                                  2: b"Name\0" + bytes(range(128, 155))}) + band()


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "genmidi_corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(folder, name + ".fuzz"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
