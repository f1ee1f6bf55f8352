#!/usr/bin/python3
"""Reads back MIDI files with mido (Debian's python3-mido), a reader this project did not write.

Usage: check_midi.py FILE_OR_FOLDER...

Every .mid file must load in mido without clipping, hold as many tracks as its header says,
end each track with exactly one end-of-track event, and leave no byte after its last chunk.
Exits 1 on the first file rejected, 77 (skipped) when mido is missing and
BRELVANE_REQUIRE_MIDI_READER is not set, 0 otherwise.
"""
import os
import struct
import sys

from independent_reader import load_mido

mido = load_mido()


def chunk_layout(data):
    """Chunk tags and lengths; the chunks must cover the file exactly."""
    chunks = []
    at = 0
    while at < len(data):
        if at + 8 > len(data):
            raise ValueError("partial chunk header at %d" % at)
        tag, length = struct.unpack(">4sL", data[at:at + 8])
        at += 8 + length
        if at > len(data):
            raise ValueError("chunk %r runs past the end of the file" % tag)
        chunks.append(tag)
    return chunks


def check(path):
    with open(path, "rb") as handle:
        data = handle.read()
    chunks = chunk_layout(data)
    if not chunks or chunks[0] != b"MThd":
        raise ValueError("no MThd chunk first")
    midi = mido.MidiFile(path, clip=False)
    if midi.type not in (0, 1):
        raise ValueError("format %d" % midi.type)
    if len(midi.tracks) != len(chunks) - 1 or any(c != b"MTrk" for c in chunks[1:]):
        raise ValueError("track count %d does not match the chunks %r" % (len(midi.tracks), chunks))
    if midi.type == 0 and len(midi.tracks) != 1:
        raise ValueError("format 0 with %d tracks" % len(midi.tracks))
    for index, track in enumerate(midi.tracks):
        ends = [i for i, message in enumerate(track) if message.type == "end_of_track"]
        if ends != [len(track) - 1]:
            raise ValueError("track %d: end-of-track events at %r of %d" % (index, ends, len(track)))
    return len(midi.tracks)


def main(arguments):
    paths = []
    for argument in arguments:
        if os.path.isdir(argument):
            paths += sorted(os.path.join(argument, name) for name in os.listdir(argument)
                            if name.endswith(".mid"))
        else:
            paths.append(argument)
    for path in paths:
        try:
            check(path)
        except Exception as error:  # mido raises several kinds
            print("REJECTED %s: %s" % (path, error))
            return 1
    print("mido read back %d MIDI files" % len(paths))
    if not paths and os.environ.get("BRELVANE_REQUIRE_MIDI_READER"):
        print("no MIDI files to read back")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
