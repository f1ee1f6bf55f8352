"""Encoding MUS scores in the project's Python scripts (the example score, fuzz seeds, checks).

A MUS file is a 16-byte header ("MUS", 0x1A, then six little-endian 16-bit fields), an
instrument list of 16-bit entries, and the event stream.  An event byte holds the "last of its
group" flag in bit 7, the type in bits 4 to 6 and the channel in bits 0 to 3; a delay follows
the last event of a group as 7-bit groups, most significant first, bit 7 set while more follow.
"""
import struct


def delay_bytes(ticks):
    """A delay of `ticks` as the bytes that follow the last event of a group."""
    out = [ticks & 0x7F]
    ticks >>= 7
    while ticks:
        out.insert(0, (ticks & 0x7F) | 0x80)
        ticks >>= 7
    return bytes(out)


def header(body_length, primary_channels, instruments=(), secondary_channels=0):
    """The header and instrument list of a score whose events follow right after them."""
    start = 16 + 2 * len(instruments)
    return (b"MUS\x1a" +
            struct.pack("<6H", body_length & 0xFFFF, start, primary_channels, secondary_channels,
                        len(instruments), 0) +
            struct.pack("<%dH" % len(instruments), *instruments))
