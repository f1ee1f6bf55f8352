#!/usr/bin/python3
"""Reads back the FLAC, Opus, tagged WAV and gzip files the tests kept, with Debian's tools:
flac, metaflac, opusinfo, opusdec, loudgain, sox and zcat (none written by this project).

Usage: check_codecs.py FOLDER

Each NAME.json says what its file ("file") must hold: "frames" (and the samples fed, in
NAME.raw: 16-bit little-endian, interleaved stereo), "rate", "tags" (comments that must be there
with these values), and:
  FLAC: the decoded samples equal NAME.raw exactly; "announced": the STREAMINFO length when it is
        not "frames" (0: unknown); "seek_points"; "loudgain": its track gain equals the file's
        REPLAYGAIN_TRACK_GAIN within 0.01 dB; "album": files of one album, whose album gain
        loudgain computes as the files' REPLAYGAIN_ALBUM_GAIN within 0.01 dB;
  Opus: opusinfo reads it (no warning), at "output_gain" (Q7.8, 0 by default); opusdec at 48 kHz
        without the output gain gives as many frames, within the distance stated below;
  WAV:  Python's wave reads the samples; sox reads the rate and length; its LIST/INFO chunk holds
        "info".
NAME.vgz is checked against NAME.vgm by zcat.

The distance of a decoded Opus file from what was fed (whole file, both channels), at the
default bit rate and above: the energy of each third of an octave from 50 Hz to 16 kHz within
MAX_BAND_DB, where the band holds at least a millionth of the signal's energy; and the
signal-to-difference ratio from 20 Hz to 20 kHz at least MIN_SNR_DB (BRELVANE_SHOW_DISTANCE=1
prints both).

Exits 1 on the first file rejected, 77 (skipped) when a tool is missing or a kind of file is
missing (a build without the codecs) and BRELVANE_REQUIRE_AUDIO_READERS is not set, 0 otherwise.
"""
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

import numpy

TOOLS = ["flac", "metaflac", "opusinfo", "opusdec", "loudgain", "sox", "zcat"]
MAX_BAND_DB = 1.5
MIN_SNR_DB = {96000: 12.0, 192000: 18.0}


def run(arguments):
    return subprocess.run(arguments, capture_output=True, text=True, check=True)


def raw_samples(path):
    with open(path, "rb") as handle:
        data = handle.read()
    return numpy.frombuffer(data, dtype="<i2")


def tags_of(lines):
    tags = {}
    for line in lines:
        if "=" in line:
            key, value = line.split("=", 1)
            tags[key.strip().upper()] = value
    return tags


def check_tags(found, expect):
    for key, value in expect.get("tags", {}).items():
        if found.get(key) != value:
            raise ValueError("tag %s is %r, not %r" % (key, found.get(key), value))


def loudgain_rows(paths, album):
    out = run(["loudgain", "-q", "-O"] + (["-a"] if album else []) + paths).stdout
    rows = [line.split("\t") for line in out.splitlines() if "\t" in line]
    header = rows[0]
    return {row[0]: dict(zip(header, row)) for row in rows[1:]}


def gain_value(text):
    return float(text.split()[0])


def check_flac(folder, name, expect):
    path = os.path.join(folder, expect["file"])
    run(["flac", "-s", "-t", path])
    with tempfile.TemporaryDirectory() as scratch:
        decoded = os.path.join(scratch, "decoded.raw")
        run(["flac", "-s", "-d", "--force-raw-format", "--endian=little", "--sign=signed",
             "-o", decoded, path])
        if not numpy.array_equal(raw_samples(decoded), raw_samples(os.path.join(folder, name + ".raw"))):
            raise ValueError("flac -d gives other samples")
    rate = int(run(["metaflac", "--show-sample-rate", path]).stdout)
    total = int(run(["metaflac", "--show-total-samples", path]).stdout)
    if rate != expect["rate"] or total != expect.get("announced", expect["frames"]):
        raise ValueError("metaflac reads %d Hz and %d frames" % (rate, total))
    tags = tags_of(run(["metaflac", "--export-tags-to=-", path]).stdout.splitlines())
    check_tags(tags, expect)
    if "seek_points" in expect:
        listing = run(["metaflac", "--list", "--block-type=SEEKTABLE", path]).stdout
        points = re.search(r"seek points: (\d+)", listing)
        if not points or int(points.group(1)) != expect["seek_points"]:
            raise ValueError("metaflac lists %s" % listing)
    if expect.get("loudgain"):
        row = loudgain_rows([path], False)[path]
        theirs, ours = gain_value(row["Gain"]), gain_value(tags["REPLAYGAIN_TRACK_GAIN"])
        if abs(theirs - ours) > 0.01:
            raise ValueError("loudgain's track gain is %s, the file says %s" % (theirs, ours))


def check_albums(folder, albums):
    for album, paths in albums.items():
        rows = loudgain_rows(paths, True)
        for path in paths:
            tags = tags_of(run(["metaflac", "--export-tags-to=-", path]).stdout.splitlines())
            theirs = gain_value(rows["Album"]["Gain"])
            ours = gain_value(tags["REPLAYGAIN_ALBUM_GAIN"])
            if abs(theirs - ours) > 0.01:
                raise ValueError("%s: loudgain's album gain is %s, the file says %s"
                                 % (path, theirs, ours))
            theirs = gain_value(rows[path]["Gain"])
            ours = gain_value(tags["REPLAYGAIN_TRACK_GAIN"])
            if abs(theirs - ours) > 0.01:
                raise ValueError("%s: loudgain's track gain is %s, the file says %s"
                                 % (path, theirs, ours))


def band_levels(samples, rate):
    """Energy in thirds of an octave from 50 Hz to 16 kHz, in dB, of both channels."""
    spectrum = numpy.zeros(0)
    for channel in (0, 1):
        power = numpy.abs(numpy.fft.rfft(samples[channel::2].astype(numpy.float64))) ** 2
        spectrum = power if spectrum.size == 0 else spectrum + power
    frequencies = numpy.fft.rfftfreq(len(samples) // 2, 1.0 / rate)
    total = spectrum.sum()
    levels = []
    centre = 50.0
    while centre <= 16000:
        low, high = centre / 2 ** (1 / 6), centre * 2 ** (1 / 6)
        energy = spectrum[(frequencies >= low) & (frequencies < high)].sum()
        levels.append((centre, energy, total))
        centre *= 2 ** (1 / 3)
    return levels


def signal_to_difference(fed, decoded, rate):
    """The ratio of the signal's energy to that of its difference from the decoded one, from
    20 Hz to 20 kHz, in dB: what lies below (the DC offset of FM renders, which the Opus encoder
    removes) is not heard."""
    signal = difference = 0.0
    frequencies = numpy.fft.rfftfreq(len(fed) // 2, 1.0 / rate)
    heard = (frequencies >= 20) & (frequencies <= 20000)
    for channel in (0, 1):
        ours = numpy.fft.rfft(fed[channel::2])[heard]
        theirs = numpy.fft.rfft(decoded[channel::2])[heard]
        signal += (numpy.abs(ours) ** 2).sum()
        difference += (numpy.abs(ours - theirs) ** 2).sum()
    return 10 * math.log10(signal / max(difference, 1e-9))


def check_opus(folder, name, expect):
    path = os.path.join(folder, expect["file"])
    info = run(["opusinfo", path]).stdout
    if "WARNING" in info or "ERROR" in info:
        raise ValueError("opusinfo: %s" % info)
    gain = expect.get("output_gain", 0) / 256
    found = re.search(r"Playback gain: (-?[\d.]+) dB", info)
    if not found or abs(float(found.group(1)) - gain) > 0.001:
        raise ValueError("opusinfo reads a playback gain of %s" % (found and found.group(1)))
    check_tags(tags_of(line.strip() for line in info.splitlines()), expect)
    fed = raw_samples(os.path.join(folder, name + ".raw")).astype(numpy.float64)
    with tempfile.TemporaryDirectory() as scratch:
        decoded_path = os.path.join(scratch, "decoded.wav")
        run(["opusdec", "--quiet", "--rate", "48000", "--no-dither", "--gain", repr(-gain), path,
             decoded_path])
        with wave.open(decoded_path, "rb") as reader:
            decoded = numpy.frombuffer(reader.readframes(reader.getnframes()), dtype="<i2")
    decoded = decoded.astype(numpy.float64)
    if len(decoded) != len(fed):
        raise ValueError("opusdec gives %d frames, not %d" % (len(decoded) // 2, len(fed) // 2))
    bitrate = expect.get("bitrate", 96000)
    if bitrate < 96000:
        return  # below the default, only read back
    for (centre, theirs, total), (_, ours, _) in zip(band_levels(decoded, 48000),
                                                      band_levels(fed, 48000)):
        if ours < total * 1e-6:
            continue
        difference = 10 * math.log10(max(theirs, 1e-9) / ours)
        if abs(difference) > MAX_BAND_DB:
            raise ValueError("the band at %.0f Hz is %.2f dB off" % (centre, difference))
    if os.environ.get("BRELVANE_SHOW_DISTANCE"):
        worst = max(abs(10 * math.log10(max(t, 1e-9) / o))
                    for (_, t, total), (_, o, _) in zip(band_levels(decoded, 48000),
                                                         band_levels(fed, 48000))
                    if o >= total * 1e-6)
        snr = signal_to_difference(fed, decoded, 48000)
        print("%s: worst band %.3f dB, signal to difference %.1f dB" % (name, worst, snr))
    if bitrate in MIN_SNR_DB:
        snr = signal_to_difference(fed, decoded, 48000)
        if snr < MIN_SNR_DB[bitrate]:
            raise ValueError("signal to difference %.1f dB at %d bit/s" % (snr, bitrate))


def check_wav(folder, name, expect):
    path = os.path.join(folder, expect["file"])
    with wave.open(path, "rb") as reader:
        if (reader.getframerate(), reader.getnframes()) != (expect["rate"], expect["frames"]):
            raise ValueError("wave reads %r" % (reader.getparams(),))
        frames = reader.readframes(reader.getnframes())
    if frames != open(os.path.join(folder, name + ".raw"), "rb").read():
        raise ValueError("wave reads other samples")
    stat = run(["sox", "--i", path]).stdout
    if "Sample Rate    : %d" % expect["rate"] not in stat:
        raise ValueError("sox --i reads %s" % stat)
    data = open(path, "rb").read()
    at = 12
    info = {}
    while at < len(data):
        tag, length = struct.unpack("<4sL", data[at:at + 8])
        if tag == b"LIST" and data[at + 8:at + 12] == b"INFO":
            inner = at + 12
            while inner < at + 8 + length:
                sub, size = struct.unpack("<4sL", data[inner:inner + 8])
                info[sub.decode()] = data[inner + 8:inner + 8 + size].rstrip(b"\0").decode()
                inner += 8 + size + (size & 1)
        at += 8 + length + (length & 1)
    if info != expect["info"]:
        raise ValueError("LIST/INFO holds %r" % info)


def main(arguments):
    folder = arguments[0]
    names = sorted(n[:-5] for n in os.listdir(folder) if n.endswith(".json")) \
        if os.path.isdir(folder) else []
    gzipped = sorted(n[:-4] for n in os.listdir(folder) if n.endswith(".vgz")) \
        if os.path.isdir(folder) else []
    required = bool(os.environ.get("BRELVANE_REQUIRE_AUDIO_READERS"))
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print("missing: %s (apt-get install flac opus-tools loudgain sox gzip)" % " ".join(missing))
        return 1 if required else 77
    kinds = {name.rsplit(".", 1)[1] for name in os.listdir(folder)} if os.path.isdir(folder) else set()
    if not {"flac", "opus", "vgz", "wav"} <= kinds:
        # A build without the codecs makes none of their files.
        print("no FLAC, Opus, gzip or tagged WAV files to read back (built without the codecs?)")
        return 1 if required else 77
    albums = {}
    for name in names:
        try:
            with open(os.path.join(folder, name + ".json")) as handle:
                expect = json.load(handle)
            kind = expect["file"].rsplit(".", 1)[1]
            {"flac": check_flac, "opus": check_opus, "wav": check_wav}[kind](folder, name, expect)
            if "album" in expect:
                albums.setdefault(expect["album"], []).append(os.path.join(folder, expect["file"]))
        except Exception as error:  # the tools, json and wave raise several kinds
            print("REJECTED %s: %s" % (name, error))
            return 1
    try:
        check_albums(folder, albums)
        for name in gzipped:
            unzipped = subprocess.run(["zcat", os.path.join(folder, name + ".vgz")],
                                      capture_output=True, check=True).stdout
            if unzipped != open(os.path.join(folder, name + ".vgm"), "rb").read():
                raise ValueError("zcat %s.vgz gives other bytes" % name)
    except Exception as error:
        print("REJECTED: %s" % error)
        return 1
    print("flac, metaflac, opusinfo, opusdec, loudgain, sox and zcat read back %d files and %d "
          "albums" % (len(names) + len(gzipped), len(albums)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
