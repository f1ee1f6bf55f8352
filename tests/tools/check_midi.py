#!/usr/bin/python3
"""Reads back MIDI files with mido (Debian's python3-mido), a reader this project did not write.

Usage: check_midi.py FILE_OR_FOLDER...

Every .mid file must load in mido without clipping, hold as many tracks as its header says,
end each track with exactly one end-of-track event, and leave no byte after its last chunk.
A file that marks a loop (markers "loopStart" and "loopEnd", as -loop writes them) must hold
each once, in its first track: "loopStart" at tick 0, "loopEnd" at the end of that track, and
every track must end there.  A NAME.json beside NAME.mid may say more: "loop_end", the tick of
the "loopEnd" marker (null: no loop marks at all).
Exits 1 on the first file rejected, 77 (skipped) when mido is missing and
BRELVANE_REQUIRE_MIDI_READER is not set, 0 otherwise.
"""
import json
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
    loop_end = check_loop_marks(midi)
    description = os.path.splitext(path)[0] + ".json"
    if os.path.exists(description):
        with open(description) as handle:
            expected = json.load(handle)
        if "loop_end" in expected and expected["loop_end"] != loop_end:
            raise ValueError("loopEnd at %r, expected at %r" % (loop_end, expected["loop_end"]))
    return len(midi.tracks)


def check_loop_marks(midi):
    """The tick of the file's "loopEnd" marker after checking both marks, or None without."""
    marks = []  # (track, tick, text)
    ends = []
    for index, track in enumerate(midi.tracks):
        tick = 0
        for message in track:
            tick += message.time
            if message.type == "marker" and message.text in ("loopStart", "loopEnd"):
                marks.append((index, tick, message.text))
        ends.append(tick)
    if not marks:
        return None
    starts = [mark for mark in marks if mark[2] == "loopStart"]
    stops = [mark for mark in marks if mark[2] == "loopEnd"]
    if len(starts) != 1 or len(stops) != 1:
        raise ValueError("loop marks %r: not one of each" % marks)
    if starts[0][:2] != (0, 0):
        raise ValueError("loopStart at %r, not at tick 0 of the first track" % (starts[0][:2],))
    if stops[0][0] != 0 or any(end != stops[0][1] for end in ends):
        raise ValueError("loopEnd at %r; the tracks end at %r" % (stops[0][:2], ends))
    return stops[0][1]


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
