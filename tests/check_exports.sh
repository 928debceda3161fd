#!/bin/sh
# Checks that the shared library exports exactly the public interface listed in exports.txt:
# a symbol missing from the library breaks callers, an extra one leaks an internal. After a
# deliberate change of the interface, regenerate the list with the command below.
set -eu
library=$1
expected=$(dirname "$0")/exports.txt
# std::size_t is unsigned long on 64-bit targets and unsigned int on 32-bit ones: both read as
# size_t, so one list serves every target.
width() { sed 's/unsigned long/size_t/g; s/unsigned int/size_t/g'; }
listed=$(mktemp)
trap 'rm -f "$listed"' EXIT
width < "$expected" > "$listed"
actual=$(nm -D --defined-only -C "$library" | cut -d' ' -f3- | LC_ALL=C sort | width)
if ! printf '%s\n' "$actual" | diff -u "$listed" - ; then
    echo "the exports differ from $expected (- expected, + exported); if the change is meant:"
    echo "  nm -D --defined-only -C $library | cut -d' ' -f3- | LC_ALL=C sort > $expected"
    exit 1
fi
