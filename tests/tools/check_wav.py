#!/usr/bin/python3
"""Reads back the WAV files the tests kept, with readers this project did not write: Python's
wave module and sox (Debian's sox), and the chunks with struct.

Usage: check_wav.py FOLDER

Each NAME.wav has a NAME.json beside it saying what the file must hold: its rate, whether it
loops (and "loop_frames", the frames of a loop shorter than the file: a soundtrack's first
pass), its frame count, and either every sample ("samples") or a tone ("tone", in Hz, and its
left channel's "peak"); with "info", the texts of its LIST/INFO chunk (a file may hold one
without it). Exits 1 on the first file rejected, 77 (skipped) when sox is missing and
BRELVANE_REQUIRE_AUDIO_READERS is not set or when there is no file, 0 otherwise.
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import wave


def chunks(data):
    """The chunks of a RIFF WAVE file as (tag, offset of the data, length); they must cover the
    file exactly."""
    riff, size, form = struct.unpack("<4sL4s", data[:12])
    if riff != b"RIFF" or form != b"WAVE":
        raise ValueError("not a RIFF WAVE file")
    if size != len(data) - 8:
        raise ValueError("RIFF size %d for a file of %d bytes" % (size, len(data)))
    found = []
    at = 12
    while at < len(data):
        tag, length = struct.unpack("<4sL", data[at:at + 8])
        found.append((tag, at + 8, length))
        at += 8 + length + (length & 1)
    if at != len(data):
        raise ValueError("the chunks run past the end of the file")
    return found


def info_of(data, layout):
    """The texts of the LIST chunk of form INFO, by their identifiers."""
    info = {}
    for tag, at, length in layout:
        if tag != b"LIST" or data[at:at + 4] != b"INFO":
            continue
        inner = at + 4
        while inner < at + length:
            sub, size = struct.unpack("<4sL", data[inner:inner + 8])
            info[sub.decode()] = data[inner + 8:inner + 8 + size].rstrip(b"\0").decode()
            inner += 8 + size + (size & 1)
    return info


def check_loop(data, layout, expect):
    loops = [c for c in layout if c[0] == b"smpl"]
    if not expect["loop"]:
        if loops:
            raise ValueError("a smpl chunk in a file without loop")
        return
    if len(loops) != 1 or loops[0][2] != 60:
        raise ValueError("no smpl chunk of 60 bytes")
    at = loops[0][1]
    (manufacturer, product, period, unity, fraction, smpte_format, smpte_offset, count,
     sampler_data) = struct.unpack("<9L", data[at:at + 36])
    cue, kind, start, end, loop_fraction, play_count = struct.unpack("<6L", data[at + 36:at + 60])
    rate = expect["rate"]
    wanted = {
        "period": (period, round(1e9 / rate)),
        "unity note": (unity, 60),
        "loops": (count, 1),
        "type": (kind, 0),
        "start": (start, 0),
        "end": (end, expect.get("loop_frames", expect["frames"]) - 1),
        "play count": (play_count, 0),
        "others": ((manufacturer, product, fraction, smpte_format, smpte_offset, sampler_data,
                    cue, loop_fraction), (0,) * 8),
    }
    for name, (got, want) in wanted.items():
        if got != want:
            raise ValueError("smpl %s is %r, not %r" % (name, got, want))


def check_wave_module(path, expect):
    with wave.open(path, "rb") as reader:
        if (reader.getnchannels(), reader.getsampwidth(), reader.getframerate(),
                reader.getnframes()) != (2, 2, expect["rate"], expect["frames"]):
            raise ValueError("wave reads %r" % (reader.getparams(),))
        frames = reader.readframes(reader.getnframes())
    samples = list(struct.unpack("<%dh" % (len(frames) // 2), frames))
    if "samples" in expect and samples != expect["samples"]:
        raise ValueError("wave reads other samples")
    # The peak is the left channel's, as sox reads it below: the chip's right output comes a
    # sample after its left.
    if "peak" in expect and abs(max(samples[0::2]) - expect["peak"]) > 2:
        raise ValueError("wave finds a peak of %d" % max(samples[0::2]))


def sox_fields(arguments):
    run = subprocess.run(["sox"] + arguments, capture_output=True, text=True, check=True)
    fields = {}
    for line in (run.stdout + run.stderr).splitlines():
        if ":" in line:
            name, value = line.split(":", 1)
            fields[name.strip()] = value.strip()
    return fields


def check_sox(path, expect):
    info = sox_fields(["--i", path])
    duration = re.search(r"= (\d+) samples", info.get("Duration", ""))
    if (info.get("Channels") != "2" or info.get("Sample Rate") != str(expect["rate"])
            or info.get("Precision") != "16-bit"
            or info.get("Sample Encoding") != "16-bit Signed Integer PCM"
            or duration is None or int(duration.group(1)) != expect["frames"]):
        raise ValueError("sox --i reads %r" % info)
    # The left channel alone, so that the tone's frequency is not that of a mix.
    stat = sox_fields([path, "-n", "remix", "1", "stat"])
    if int(stat["Samples read"]) != expect["frames"]:
        raise ValueError("sox stat read %s samples" % stat["Samples read"])
    left = expect["samples"][0::2] if "samples" in expect else None
    peak = max(left) if left else expect["peak"]
    if abs(float(stat["Maximum amplitude"]) - peak / 32768) > 1e-4:
        raise ValueError("sox finds a maximum of %s" % stat["Maximum amplitude"])
    if "tone" in expect and abs(int(stat["Rough   frequency"]) - expect["tone"]) > 2:
        raise ValueError("sox finds a tone of %s Hz" % stat["Rough   frequency"])


def main(arguments):
    folder = arguments[0]
    names = sorted(name[:-4] for name in os.listdir(folder) if name.endswith(".wav")) \
        if os.path.isdir(folder) else []
    required = bool(os.environ.get("BRELVANE_REQUIRE_AUDIO_READERS"))
    have_sox = shutil.which("sox") is not None
    if not have_sox and required:
        print("sox is not installed (apt-get install sox)")
        return 1
    for name in names:
        path = os.path.join(folder, name + ".wav")
        try:
            with open(os.path.join(folder, name + ".json")) as handle:
                expect = json.load(handle)
            with open(path, "rb") as handle:
                data = handle.read()
            layout = chunks(data)
            tags = [c[0] for c in layout]
            tagged = b"LIST" in tags or "info" in expect
            if tags != ([b"fmt "] + ([b"smpl"] if expect["loop"] else []) +
                        ([b"LIST"] if tagged else []) + [b"data"]):
                raise ValueError("chunks %r" % tags)
            if "info" in expect and info_of(data, layout) != expect["info"]:
                raise ValueError("LIST/INFO holds %r" % info_of(data, layout))
            check_loop(data, layout, expect)
            check_wave_module(path, expect)
            if have_sox:
                check_sox(path, expect)
        except Exception as error:  # wave, sox and struct raise several kinds
            print("REJECTED %s: %s" % (path, error))
            return 1
    print("wave%s read back %d WAV files" % (" and sox" if have_sox else "", len(names)))
    if not names:
        print("no WAV files to read back")
        return 1 if required else 77
    return 0 if have_sox else 77


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
