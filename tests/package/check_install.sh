#!/bin/sh
# Checks a Brelvane tree installed with `cmake --install`, then builds the consumer program
# against it twice (with its CMake package and with pkg-config) and runs both; the installed
# program must write the same file as the library.
#
#   check_install.sh PREFIX WORK_DIR CMAKE CONFIG CXX "FLAGS" GENERATOR VERSION
set -eu

prefix=$1 work=$2 cmake=$3 config=$4 cxx=$5 flags=$6 generator=$7 version=$8
source_dir=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "FAILED: $*"
  exit 1
}

rm -rf "$work"
mkdir -p "$work/cmake-out" "$work/pkg-config-build" "$work/pkg-config-out"

for file in bin/brelvane include/brelvane/brelvane.hpp include/brelvane/version.h \
  share/man/man1/brelvane.1; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
package_dir=$(dirname "$(find "$prefix" -name BrelvaneConfig.cmake)")
[ -f "$package_dir/BrelvaneConfigVersion.cmake" ] || fail "no CMake package version file"
pc_file=$(find "$prefix" -name brelvane.pc)
[ -n "$pc_file" ] || fail "brelvane.pc is not installed"
# The build's own helper targets stay out of what consumers see.
if grep -r -l -e brelvane_warnings -e brelvane_cli "$package_dir" "$pc_file"; then
  fail "the installed package names a build-only target"
fi

echo "== consumer built with find_package(Brelvane)"
"$cmake" -S "$source_dir" -B "$work/cmake-build" -G "$generator" \
  -DCMAKE_BUILD_TYPE="$config" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/configure.log" ||
  { cat "$work/configure.log"; fail "configuring the consumer"; }
"$cmake" --build "$work/cmake-build" --config "$config" || fail "building the consumer"
consumer=$(find "$work/cmake-build" -type f -name consumer -perm -u+x | head -n 1)
"$consumer" "$work/cmake-out" "$version" || fail "the consumer built with CMake"

echo "== consumer built with pkg-config"
PKG_CONFIG_PATH=$(dirname "$pc_file")
export PKG_CONFIG_PATH
[ "$(pkg-config --modversion brelvane)" = "$version" ] || fail "pkg-config --modversion"
# shellcheck disable=SC2086 # the flags are lists of words
"$cxx" -std=c++20 $flags $(pkg-config --cflags brelvane) "$source_dir/consumer.cpp" \
  -o "$work/pkg-config-build/consumer" $(pkg-config --libs brelvane) ||
  fail "building the consumer with pkg-config"
LD_LIBRARY_PATH=$(pkg-config --variable=libdir brelvane) \
  "$work/pkg-config-build/consumer" "$work/pkg-config-out" "$version" ||
  fail "the consumer built with pkg-config"

echo "== the installed program"
"$prefix/bin/brelvane" "$work/cmake-out/score.mus" "$work/cmake-out/program.mid" -nodisp ||
  fail "the installed program exits with status $?"
cmp "$work/cmake-out/library.mid" "$work/cmake-out/program.mid" ||
  fail "the program and the library write different files"
cmp "$work/cmake-out/library.mid" "$work/pkg-config-out/library.mid" ||
  fail "the two consumers got different files"

echo "installed Brelvane $version works from CMake, pkg-config and the command line"
