#!/bin/sh
# Checks that the shared library exports exactly the public interface listed in exports.txt:
# a symbol missing from the library breaks callers, an extra one leaks an internal. After a
# deliberate change of the interface, regenerate the list with the command below.
set -eu
library=$1
expected=$(dirname "$0")/exports.txt
actual=$(nm -D --defined-only -C "$library" | cut -d' ' -f3- | LC_ALL=C sort)
if ! printf '%s\n' "$actual" | diff -u "$expected" - ; then
    echo "the exports differ from $expected (- expected, + exported); if the change is meant:"
    echo "  nm -D --defined-only -C $library | cut -d' ' -f3- | LC_ALL=C sort > $expected"
    exit 1
fi
