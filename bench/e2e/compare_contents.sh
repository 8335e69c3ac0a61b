#!/usr/bin/env bash
# What the readers read back must not change when the import gets faster:
# imports one generated CSV (the whole-import benchmark's input, 200k rows by
# default) with a reference program (a build of an earlier commit) and with
# this tree's program, and compares what the two archives decompress to, file
# by file (archive_contents.py; the compressed blocks may differ).
#
#   BASE_CONSOLE=/path/to/earlier/TobrinConsole bench/e2e/compare_contents.sh
#   BASE_REF=main bench/e2e/compare_contents.sh   (builds that commit of this
#                                                   repository in BASE_BUILD_DIR)
#   ROWS=200000  BUILD_DIR=... (Release build of this tree)  WORK_DIR=...
# Exit code 0 when every file reads back the same, 1 otherwise.
set -euo pipefail

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-/tmp/tobrin-bench-e2e-build}"
BASE_BUILD_DIR="${BASE_BUILD_DIR:-/tmp/tobrin-bench-e2e-base}"
ROWS="${ROWS:-200000}"
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

build() {  # build SOURCE BUILD_DIR -> path of TobrinConsole
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOBRIN_TESTS=OFF "${LAUNCHER[@]}" >/dev/null
    cmake --build "$2" --target TobrinConsole -j2 >/dev/null
    echo "$2/src/console/TobrinConsole"
}

WORK="$(mktemp -d "${WORK_DIR:-${TMPDIR:-/tmp}}/tobrin-contents-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

if [ -z "${BASE_CONSOLE:-}" ]; then
    [ -n "${BASE_REF:-}" ] || { echo "set BASE_CONSOLE or BASE_REF (see the head of $0)" >&2; exit 2; }
    echo "building $BASE_REF (Release) in $BASE_BUILD_DIR" >&2
    mkdir -p "$WORK/base-src"
    git -C "$SRC" archive "$BASE_REF" | tar -x -C "$WORK/base-src"
    BASE_CONSOLE="$(build "$WORK/base-src" "$BASE_BUILD_DIR")"
fi
echo "building this tree (Release) in $BUILD_DIR" >&2
CONSOLE="$(build "$SRC" "$BUILD_DIR")"

data="$WORK/data"
python3 "$SRC/bench/e2e/make_points.py" "$data" "$ROWS"
mkdir -p "$data/tmp"
for who in base ours; do
    program="$BASE_CONSOLE"; [ "$who" = ours ] && program="$CONSOLE"
    rm -rf "$data/sheet" "$data/sheet.mca"; mkdir -p "$data/sheet"; cp "$data/tobrin_config.xml" "$data/sheet/"
    (cd "$data" && TMPDIR="$data/tmp" "$program" sheet/tobrin_config.xml >"$WORK/$who.out" 2>&1) ||
        { echo "$who: import failed" >&2; tail -n 5 "$WORK/$who.out" >&2; exit 1; }
    python3 "$SRC/bench/e2e/archive_contents.py" "$data/sheet.mca" >"$WORK/$who.txt"
    echo "$who: archive $(stat -c %s "$data/sheet.mca") bytes" >&2
done
if diff "$WORK/base.txt" "$WORK/ours.txt"; then
    echo "same contents: $(grep -c '^file ' "$WORK/ours.txt") files of $ROWS rows read back byte for byte alike"
else
    echo "CONTENTS DIFFER (lines < earlier program, > this tree)"
    exit 1
fi
