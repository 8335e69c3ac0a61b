#!/usr/bin/env bash
# Placement by postcode: TobrinConsole importing ADDRESSES CSV rows placed by
# postcode through a generated packed postcode sheet of SHEET postcodes
# (written by tobrin-pcdsheet, installed through its IDC file), side by side
# with the same import placed by the rows' lon/lat columns. Both imports run
# back to back in every round under /usr/bin/time -v; the figures are wall
# time, processor time and peak memory, and the ratio of the postcode import
# to the x/y import (target: wall at most 1.5).
#
#   bench/postcode/run_postcode_bench.sh              # 1M postcodes, 100k rows, 5 rounds
#   SHEET=100000 ADDRESSES=10000 REPEAT=2 bench/postcode/run_postcode_bench.sh
#   BUILD_DIR=/somewhere/else  (Release build folder; default below)
#   WORK_DIR=/big/disk         (where the data goes; default: a mktemp folder)
set -euo pipefail

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-/tmp/tobrin-bench-postcode-build}"
SHEET="${SHEET:-1000000}"
ADDRESSES="${ADDRESSES:-100000}"
REPEAT="${REPEAT:-5}"
[ -x /usr/bin/time ] || apt-get install -y time >/dev/null

echo "building TobrinConsole and tobrin-pcdsheet (Release) in $BUILD_DIR" >&2
cmake -S "$SRC" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOBRIN_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target TobrinConsole tobrin-pcdsheet -j2 >/dev/null
CONSOLE="$BUILD_DIR/src/console/TobrinConsole"
BUILDER="$BUILD_DIR/src/pcdsheet/tobrin-pcdsheet"

WORK="$(mktemp -d "${WORK_DIR:-${TMPDIR:-/tmp}}/tobrin-postcode-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/tmp"

measure() {
    awk -F': ' '
        /Elapsed \(wall clock\)/ { n = split($2, p, ":"); wall = 0
                                   for (i = 1; i <= n; ++i) wall = wall * 60 + p[i] }
        /User time \(seconds\)/   { cpu += $2 }
        /System time \(seconds\)/ { cpu += $2 }
        /Maximum resident set size/ { peak = $2 / 1024 }
        END { printf "%.2f %.2f %.1f\n", wall, cpu, peak }' "$1"
}

echo "generating $SHEET postcodes and $ADDRESSES addresses" >&2
python3 "$SRC/bench/postcode/make_postcodes.py" "$WORK" "$SHEET" "$ADDRESSES"
cp "$SRC/examples/prague_poi/default.png" "$WORK/"
echo "writing the postcode sheets" >&2
/usr/bin/time -v -o "$WORK/builder.time" "$BUILDER" "$WORK/sheet.csv" "$WORK/sheets" --no-area >/dev/null
IDC="$WORK/sheets/archives.idc"

run() {  # run NAME [IDC]
    # A packed import replaces its configuration by the copies it packs.
    rm -f "$WORK/$1.mca"
    mkdir -p "$WORK/$1" && cp "$WORK/$1.xml" "$WORK/$1/tobrin_config.xml"
    (cd "$WORK" && TMPDIR="$WORK/tmp" /usr/bin/time -v -o "$WORK/$1.time" \
        "$CONSOLE" "$1/tobrin_config.xml" ${2:+"$2"} >"$WORK/$1.out" 2>&1) ||
        { echo "TobrinConsole ($1) failed:" >&2; tail -n 20 "$WORK/$1.out" >&2; exit 1; }
    grep -q "$ADDRESSES map objects loaded" "$WORK/$1.out" ||
        { echo "TobrinConsole ($1) did not place every row:" >&2; tail -n 20 "$WORK/$1.out" >&2; exit 1; }
}

RESULTS="$WORK/results.txt"
: >"$RESULTS"
for round in $(seq 1 "$REPEAT"); do
    echo "round $round" >&2
    run xy
    run postcode "$IDC"
    echo "$round $(measure "$WORK/xy.time") $(measure "$WORK/postcode.time")" >>"$RESULTS"
done

echo
echo "Sheet writing ($SHEET postcodes, packed sheet as folder and archive): $(measure "$WORK/builder.time" |
    awk '{ printf "wall %.2fs, cpu %.2fs, peak %.1f MB", $1, $2, $3 }')"
echo "Import of $ADDRESSES CSV rows: placed by postcode ($SHEET-postcode sheet) vs by x/y columns, back to back"
awk '
    BEGIN { printf "%5s | %8s %8s %8s | %8s %8s %8s | %10s\n", "round", "xy wall", "xy cpu", "xy MB",
                   "pcd wall", "pcd cpu", "pcd MB", "wall ratio" }
    { printf "%5d | %7.2fs %7.2fs %8.1f | %7.2fs %7.2fs %8.1f | %10.2f\n", $1, $2, $3, $4, $5, $6, $7, $5 / $2 }' \
    "$RESULTS"
# ratio NAME PCD_FIELD XY_FIELD NOTE: median, min and max of a figure's ratio.
ratio() {
    awk -v pcd="$2" -v xy="$3" '{ printf "%.4f\n", $pcd / $xy }' "$RESULTS" | sort -n |
        awk -v name="$1" -v note="$4" '
            { r[NR] = $1 }
            END { printf "%s ratio: median %.2f, min %.2f, max %.2f over %d rounds%s\n", name,
                         (NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2), r[1], r[NR], NR, note }'
}
ratio wall 5 2 " (target: at most 1.5)"
# Processor time says more than wall time on a loaded machine.
ratio "processor time" 6 3 ""
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
