#!/usr/bin/python3
"""Writes the seed corpus of the WAD fuzz target, fuzz/wad_corpus/*.fuzz: small WADs composed for
this project, each behind the 4-byte options prefix that the fuzz targets read (see
fuzz_input.hpp).  Their music lumps are the MUS scores of make_seeds.py and small MIDI files
written here.

Usage: fuzz/make_wad_seeds.py

The files are in the repository; run this again only to change them.

A WAD: "IWAD" or "PWAD", the lump count and the directory's offset (little-endian signed 32-bit),
then anywhere in the file the directory: for each lump its data's offset and size and an 8-byte
name padded with NULs.
"""
import os
import struct

from make_seeds import FORMAT0, LOOP, TICK_RATE, WIDE, DIVISION, band, melody, prefix, truncated, \
    undefined_event


def midi(note=60, length=96):
    """A MIDI file of format 0: one note."""
    events = bytes([0, 0x90, note, 100, length, 0x80, note, 64, 0, 0xFF, 0x2F, 0])
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(events)) + events


def wad(lumps, identification=b"PWAD", directory_first=False):
    """A WAD of (name, data) lumps in order: the data after the header, the directory last, or
    the directory first."""
    data_start = 12 + (16 * len(lumps) if directory_first else 0)
    directory, data, at = b"", b"", data_start
    for name, lump in lumps:
        directory += struct.pack("<ii", at, len(lump)) + name.ljust(8, b"\0")
        data += lump
        at += len(lump)
    directory_offset = 12 if directory_first else 12 + len(data)
    head = identification + struct.pack("<ii", len(lumps), directory_offset)
    return head + (directory + data if directory_first else data + directory)


def set_field(wad_bytes, at, value):
    """The WAD with the signed 32-bit field at `at` set to `value`."""
    return wad_bytes[:at] + struct.pack("<I", value & 0xFFFFFFFF) + wad_bytes[at + 4:]


def sound_lumps():
    return [(b"PLAYPAL", bytes(range(48))), (b"D_E1M1", melody()), (b"D_INTRO", midi()),
            (b"F_START", b""), (b"D_E1M1", band()), (b"d_e1m1", midi(62, 200)),
            (b"../EVIL", midi(64)), (b".HIDDEN", truncated()), (b"A B\xff", undefined_event()),
            (b"ABCDEFGH", midi(67, 5)), (b"", melody()), (b"\0GARBAGE", midi(69)),
            (b"MUS", b"MUS"), (b"D_LOWER", b"mus\x1a\0\0\0\0")]


def seeds():
    sound = wad(sound_lumps())
    directory = len(sound) - 16 * len(sound_lumps())
    entry = lambda index: directory + 16 * index  # noqa: E731
    yield "empty-iwad", prefix(), wad([], b"IWAD")
    yield "empty-pwad", prefix(), wad([])
    yield "sound", prefix(), sound
    yield "sound-iwad-options", prefix(LOOP | FORMAT0 | TICK_RATE, 0, 0, 139), \
        wad(sound_lumps(), b"IWAD")
    yield "sound-directory-first", prefix(), wad(sound_lumps(), directory_first=True)
    yield "sound-bad-options", prefix(DIVISION | WIDE, 0), sound
    # A MIDI lump of 35 bytes, which the stand-in converter of the checks fails.
    yield "sound-midi-fails", prefix(), wad(sound_lumps() + [(b"D_FAIL", midi(70) + b"X")])
    yield "no-music", prefix(), wad([(b"PLAYPAL", bytes(48)), (b"COLORMAP", bytes(34))])
    # One score that many entries share.
    shared = wad([(b"D_E1M1", melody())])
    shared = shared[:4] + struct.pack("<i", 6) + shared[8:] + shared[-16:] * 5
    yield "shared-data", prefix(), shared
    yield "not-a-wad", prefix(), melody()
    yield "header-cut", prefix(), sound[:10]
    yield "negative-count", prefix(), set_field(sound, 4, -1)
    yield "negative-directory", prefix(), set_field(sound, 8, -16)
    yield "directory-outside", prefix(), set_field(sound, 8, len(sound) + 1)
    yield "directory-overflows", prefix(), set_field(sound, 4, 0x7FFFFFF)
    yield "directory-cut", prefix(), sound[:-1]
    yield "lump-negative-offset", prefix(), set_field(sound, entry(5), -1)
    yield "lump-negative-size", prefix(), set_field(sound, entry(5) + 4, -2)
    yield "lump-outside", prefix(), set_field(sound, entry(9), len(sound) + 1)
    yield "lump-overflows", prefix(), set_field(sound, entry(9) + 4, 0x7FFFFFFF)
    yield "lump-past-end", prefix(), set_field(sound, entry(13) + 4, len(sound))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(here, "wad_corpus")
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        os.remove(os.path.join(folder, old))
    count = 0
    for name, options, data in seeds():
        with open(os.path.join(folder, name + ".fuzz"), "wb") as out:
            out.write(options + data)
        count += 1
    print("wrote %d inputs to %s" % (count, folder))


if __name__ == "__main__":
    main()
