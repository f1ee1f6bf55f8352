#!/bin/sh
# Formats the man page with groff and with man, failing on any warning, and checks that it
# names the version.
#
#   check_man_page.sh MAN_PAGE VERSION
set -eu

page=$1 version=$2
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

fail() {
  echo "FAILED: $*"
  [ -s "$errors" ] && cat "$errors"
  exit 1
}

[ -f "$page" ] || fail "$page does not exist"

rendered=$(groff -man -Tutf8 -ww "$page" 2>"$errors") || fail "groff"
[ -s "$errors" ] && fail "groff warns about $page"

rendered_by_man=$(LC_ALL=C.UTF-8 MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings=all -l "$page" \
  2>"$errors") || fail "man -l"
[ -s "$errors" ] && fail "man -l warns about $page"

for text in "$rendered" "$rendered_by_man"; do
  printf '%s\n' "$text" | grep -q "Brelvane $version" || fail "the page does not name $version"
done
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  printf '%s\n' "$rendered_by_man" | grep -q "^$heading" || fail "no $heading section"
done
for option in -noow -nodisp -nocomp -size -t -rate -loop -type0 -init -j -samplerate -opl2 -bank -wav -check; do
  printf '%s\n' "$rendered_by_man" | grep -q -- "^ *$option\\b" || fail "option $option undocumented"
done
for text in --help --version "WADS AND FOLDERS" "MIDI TO MUS" "SOUND" "CHECK" "128 + N"; do
  printf '%s\n' "$rendered_by_man" | grep -q -- "$text" || fail "the page does not say $text"
done
echo "the man page of Brelvane $version formats without warnings"
