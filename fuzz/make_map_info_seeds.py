#!/usr/bin/python3
"""Writes the seed corpus of the map-info fuzz target, fuzz/map_info_corpus/*.fuzz: UMAPINFO,
MAPINFO (both forms, Hexen's numbers) and GAMEINFO lumps composed for this project, whole, cut
short and damaged.

Usage: fuzz/make_map_info_seeds.py

The files are in the repository; run this again only to change them.
"""
import os

UMAPINFO = b'''// maps of a composed episode
MAP MAP01
{
   levelname = "Entry \\"Hall\\""
   label = "E1"
   music = "d_runnin"
   next = "MAP02"
   intertext = "First line",
               "second line"
   bossaction = Fatso, 23, 666
}
/* over
   lines */
map e1m1 { LevelName = "Hangar"  Music = "D_E1M1" episode = "M_EPI1", "Knee-Deep", "K" }
MAP MAP02 { levelname = "Caf\xe9 \xc3\xa9t\xc3\xa9"  sky1 = "SKY1", 0  music = "$MUSIC_X" }
MAP MAP01 { music = "D_STALKS" }
'''

MAPINFO_OLD = b'''; Hexen's form
map 1 "WINNOWING HALL"
warptrans 1
next 2
music WINNOWR

map 2 "SEVEN PORTALS" ; a comment
cluster 1
music CLUSTERM

clusterdef 1
music INTERM
'''

MAPINFO_NEW = b'''map MAP03 lookup HUSTR_3
{
  next = "MAP04"
  music = "D_COUNTD"
  intermission { music = "inner" }
}
map MAP04 "New form" { levelname = "Eternity's" music = D_BETWEE }
defaultmap { music = "D_DEFLT" }
gameinfo { titlemusic = "D_DM2TTL" }
map MAP30 lookup "HUSTR_30" { music = "$MUSIC_OPENIN" }
'''

GAMEINFO = b'IWAD = "doom2.wad"\nStartupTitle = "  A Composed  Mod "\nLOAD = "extra.pk3"\n'


def seeds():
    for name, lump in (("umapinfo", UMAPINFO), ("mapinfo-old", MAPINFO_OLD),
                       ("mapinfo-new", MAPINFO_NEW), ("gameinfo", GAMEINFO)):
        yield name, lump
        yield name + "-half", lump[:len(lump) // 2]
        yield name + "-no-newlines", lump.replace(b"\n", b" ")
    yield "empty", b""
    yield "unclosed-string", b'MAP MAP01 { levelname = "never closed'
    yield "unclosed-comment", b"map MAP01 /* never closed"
    yield "braces", b"{{{{ map MAP01 }}}} map MAP02 { { } music = D_X }"
    yield "escapes", b'MAP "MA\\"P" { levelname = "a\\\\b\\"c" music = "\\D_X" }'
    yield "odd-names", b'map 999 "x" map 07 "y" map TOOLONGNAME "z" map "" "w" map "{" "v"'
    yield "controls", b'MAP MAP01 { levelname = "\x01line\r\nbreak\x7f\x00end" }'


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "map_info_corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(folder, name + ".fuzz"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
