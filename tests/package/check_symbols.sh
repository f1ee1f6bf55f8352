#!/bin/sh
# Lists the symbols a shared Brelvane library exports and fails on any that is not part of the
# public interface: the C functions (brelvane_*) and the C++ ones (brelvane::v<major>::*).
#
#   check_symbols.sh LIBRARY
set -eu
library=$1
symbols=$(nm -D --defined-only "$library" | awk '{print $3}')
[ -n "$symbols" ] || { echo "FAILED: $library exports nothing"; exit 1; }
stray=$(printf '%s\n' "$symbols" | c++filt | grep -v -E '^brelvane_[a-z_]+$|^brelvane::v[0-9]+::' || true)
if [ -n "$stray" ]; then
  echo "FAILED: $library exports more than its interface:"
  printf '%s\n' "$stray"
  exit 1
fi
printf '%s\n' "$symbols" | c++filt
echo "$(printf '%s\n' "$symbols" | wc -l) symbols, all of the public interface"
