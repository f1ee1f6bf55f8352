#!/bin/sh
# Checks a Brelvane tree installed with `cmake --install`, then builds the consumer program
# against it twice (with its CMake package and with pkg-config) and runs both; the installed
# program must write the same file as the library.
#
# The C consumer is built the same two ways, and a third in a project that enables only C, and
# must write the same file.
#
#   check_install.sh PREFIX WORK_DIR CMAKE CONFIG CXX CC "FLAGS" GENERATOR VERSION
set -eu

prefix=$1 work=$2 cmake=$3 config=$4 cxx=$5 cc=$6 flags=$7 generator=$8 version=$9
source_dir=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "FAILED: $*"
  exit 1
}

rm -rf "$work"
mkdir -p "$work/cmake-out" "$work/pkg-config-build" "$work/pkg-config-out"

for file in bin/brelvane include/brelvane/brelvane.hpp include/brelvane/brelvane.h \
  include/brelvane/export.h include/brelvane/version.h \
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
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/configure.log" ||
  { cat "$work/configure.log"; fail "configuring the consumer"; }
"$cmake" --build "$work/cmake-build" --config "$config" || fail "building the consumer"
consumer=$(find "$work/cmake-build" -type f -name consumer -perm -u+x | head -n 1)
"$consumer" "$work/cmake-out" "$version" || fail "the consumer built with CMake"
consumer_c=$(find "$work/cmake-build" -type f -name consumer_c -perm -u+x | head -n 1)
"$consumer_c" "$work/cmake-out/score.mus" "$work/cmake-out/c.mid" ||
  fail "the C consumer built with CMake"

echo "== C consumer of a C-only project built with find_package(Brelvane)"
"$cmake" -S "$source_dir/c_only" -B "$work/c-only-build" -G "$generator" \
  -DCMAKE_BUILD_TYPE="$config" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/c-only-configure.log" ||
  { cat "$work/c-only-configure.log"; fail "configuring the C-only consumer"; }
"$cmake" --build "$work/c-only-build" --config "$config" || fail "building the C-only consumer"
consumer_c_only=$(find "$work/c-only-build" -type f -name consumer_c_only -perm -u+x | head -n 1)
"$consumer_c_only" "$work/cmake-out/score.mus" "$work/cmake-out/c-only.mid" ||
  fail "the C consumer of a C-only project"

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
# A C program links the static library with what it needs of the C++ runtime (--static).
# shellcheck disable=SC2086
"$cc" -std=c99 $flags $(pkg-config --cflags brelvane) "$source_dir/consumer.c" \
  -o "$work/pkg-config-build/consumer_c" $(pkg-config --static --libs brelvane) ||
  fail "building the C consumer with pkg-config"
LD_LIBRARY_PATH=$(pkg-config --variable=libdir brelvane) \
  "$work/pkg-config-build/consumer_c" "$work/cmake-out/score.mus" "$work/pkg-config-out/c.mid" ||
  fail "the C consumer built with pkg-config"

echo "== the installed program"
"$prefix/bin/brelvane" "$work/cmake-out/score.mus" "$work/cmake-out/program.mid" -nodisp ||
  fail "the installed program exits with status $?"
cmp "$work/cmake-out/library.mid" "$work/cmake-out/program.mid" ||
  fail "the program and the library write different files"
cmp "$work/cmake-out/library.mid" "$work/pkg-config-out/library.mid" ||
  fail "the two consumers got different files"
for c_file in "$work/cmake-out/c.mid" "$work/cmake-out/c-only.mid" "$work/pkg-config-out/c.mid"; do
  cmp "$work/cmake-out/library.mid" "$c_file" || fail "the C consumer wrote another file"
done

echo "installed Brelvane $version works from CMake, pkg-config and the command line"
