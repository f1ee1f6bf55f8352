#!/usr/bin/python3
"""Writes the seed corpus of the SoundFont fuzz target, fuzz/soundfont_corpus/*.fuzz: SoundFont
files composed for this project (no packaged SoundFont), sound ones and damaged ones.

Usage: fuzz/make_soundfont_seeds.py

The files are in the repository; run this again only to change them.

A SoundFont: "RIFF", its size, "sfbk", then the lists INFO (version "ifil", "isng", name
"INAM"), sdta ("smpl": 16-bit samples, optionally "sm24": their low bytes) and pdta (presets
"phdr", their zones "pbag", modulators "pmod", generators "pgen", then the same for the
instruments, "inst" "ibag" "imod" "igen", and the sample headers "shdr", each list closed by a
terminal record).
"""
import math
import os
import struct


def chunk(tag, data):
    """No pad byte after odd data: FluidSynth reads none (SoundFont 3 files have none)."""
    return tag + struct.pack("<L", len(data)) + data


def riff_list(kind, chunks):
    return chunk(b"LIST", kind + b"".join(chunks))


def name(text, size=20):
    return text.encode()[:size].ljust(size, b"\0")


PERIOD = 100
POINTS = 4 * PERIOD


def samples(square):
    values = []
    for i in range(POINTS):
        phase = 2 * math.pi * (i % PERIOD) / PERIOD
        value = (1 if i % PERIOD < PERIOD // 2 else -1) if square else math.sin(phase)
        values.append(round(value * 12000))
    return struct.pack("<%dh" % (POINTS + 46), *(values + [0] * 46))


def soundfont(presets, version=(2, 1), sm24=False, extra_info=b"", release=-2400,
              odd_samples=False):
    """`presets`: (bank, program, transpose, square) for each; one instrument each."""
    data = samples(False) + samples(True)
    phdr = pbag = pgen = inst = ibag = igen = b""
    for index, (bank, program, transpose, square) in enumerate(presets):
        phdr += name("Preset %d" % index) + struct.pack("<HHHLLL", program, bank, index, 0, 0, 0)
        pbag += struct.pack("<HH", index, 0)
        pgen += struct.pack("<HH", 41, index)
        inst += name("Instrument %d" % index) + struct.pack("<H", index)
        ibag += struct.pack("<HH", 4 * index, 0)
        igen += struct.pack("<Hh", 51, transpose) + struct.pack("<Hh", 38, release)
        igen += struct.pack("<HH", 54, 1) + struct.pack("<HH", 53, 1 if square else 0)
    count = len(presets)
    phdr += name("EOP") + struct.pack("<HHHLLL", 0, 0, count, 0, 0, 0)
    pbag += struct.pack("<HH", count, 0)
    pgen += struct.pack("<HH", 0, 0)
    inst += name("EOI") + struct.pack("<H", count)
    ibag += struct.pack("<HH", 4 * count, 0)
    igen += struct.pack("<HH", 0, 0)
    shdr = b""
    for wave in range(2):
        start = wave * (POINTS + 46)
        shdr += name("Square" if wave else "Sine") + struct.pack(
            "<LLLLLBbHH", start, start + POINTS, start + PERIOD, start + POINTS, 44100, 69, 0,
            0, 1)
    shdr += name("EOS", 46)
    info = [chunk(b"ifil", struct.pack("<HH", *version)), chunk(b"isng", b"EMU8000\0"),
            chunk(b"INAM", b"Brelvane seed\0")]
    sdta = [chunk(b"smpl", data + (b"\0" if odd_samples else b""))]
    if sm24:
        sdta.append(chunk(b"sm24", bytes(len(data) // 2)))
    pdta = [chunk(b"phdr", phdr), chunk(b"pbag", pbag), chunk(b"pmod", bytes(10)),
            chunk(b"pgen", pgen), chunk(b"inst", inst), chunk(b"ibag", ibag),
            chunk(b"imod", bytes(10)), chunk(b"igen", igen), chunk(b"shdr", shdr)]
    body = b"sfbk" + riff_list(b"INFO", info + ([extra_info] if extra_info else []))
    body += riff_list(b"sdta", sdta) + riff_list(b"pdta", pdta)
    return chunk(b"RIFF", body)


GM = [(0, 0, 0, False), (0, 40, 7, False), (128, 0, 12, True)]


def seeds():
    good = soundfont(GM)
    yield "one-preset", soundfont([(0, 0, 0, False)])
    yield "programs-and-drums", good
    yield "24-bit-samples", soundfont(GM, sm24=True)
    yield "odd-info-chunk", soundfont(GM, extra_info=chunk(b"ICMT", b"odd"))
    yield "odd-sample-data", soundfont(GM, odd_samples=True)
    yield "long-release", soundfont(GM, release=8000)
    yield "version-3", soundfont(GM, version=(3, 1))
    yield "cut-short", good[:len(good) // 2]
    yield "no-presets", good.replace(b"pdta", b"pdtx")
    yield "not-riff", b"RIFX" + good[4:]


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "soundfont_corpus")
    os.makedirs(folder, exist_ok=True)
    for label, data in seeds():
        with open(os.path.join(folder, label + ".fuzz"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
