#!/usr/bin/env bash
# tobrin-inspect benchmark: --geojson of the 1M-row sheet side by side, in the
# same round, with `ogr2ogr -f GeoJSON` of the source CSV, and --png of the
# same sheet at 2048x2048. Wall and processor time from /usr/bin/time -v.
#
#   bench/inspect/run_inspect_bench.sh           # 1M rows, 3 rounds
#   ROWS=100000 REPEAT=1 bench/inspect/run_inspect_bench.sh
#   BUILD_DIR=/somewhere/else  (Release build folder; default below)
#   WORK_DIR=/big/disk         (where the data goes; default: a mktemp folder)
# ogr2ogr (gdal-bin) is the peer of this benchmark only, never a dependency.
set -euo pipefail

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-/tmp/tobrin-bench-inspect-build}"
ROWS="${ROWS:-1000000}"
REPEAT="${REPEAT:-3}"

if ! command -v ogr2ogr >/dev/null; then
    echo "ogr2ogr missing: installing gdal-bin (for this benchmark only)" >&2
    apt-get install -y gdal-bin >/dev/null || { apt-get update >/dev/null && apt-get install -y gdal-bin >/dev/null; }
fi
[ -x /usr/bin/time ] || apt-get install -y time >/dev/null

echo "building TobrinConsole and tobrin-inspect (Release) in $BUILD_DIR" >&2
cmake -S "$SRC" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOBRIN_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target TobrinConsole tobrin-inspect -j2 >/dev/null
CONSOLE="$BUILD_DIR/src/console/TobrinConsole"
INSPECT="$BUILD_DIR/src/inspect/tobrin-inspect"

WORK="$(mktemp -d "${WORK_DIR:-${TMPDIR:-/tmp}}/tobrin-inspect-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# measure LOG -> "wall_s cpu_s peak_MB" from a /usr/bin/time -v log
measure() {
    awk -F': ' '
        /Elapsed \(wall clock\)/ { n = split($2, p, ":"); wall = 0
                                   for (i = 1; i <= n; ++i) wall = wall * 60 + p[i] }
        /User time \(seconds\)/   { cpu += $2 }
        /System time \(seconds\)/ { cpu += $2 }
        /Maximum resident set size/ { peak = $2 / 1024 }
        END { printf "%.2f %.2f %.1f\n", wall, cpu, peak }' "$1"
}

data="$WORK/r$ROWS"
echo "generating $ROWS rows and importing them" >&2
python3 "$SRC/bench/e2e/make_points.py" "$data" "$ROWS"
mkdir -p "$data/tmp" "$data/sheet" && cp "$data/tobrin_config.xml" "$data/sheet/"
(cd "$data" && TMPDIR="$data/tmp" "$CONSOLE" sheet/tobrin_config.xml >"$data/import.out" 2>&1) ||
    { tail -n 20 "$data/import.out" >&2; exit 1; }
"$INSPECT" "$data/sheet.mca" --check >"$data/check.out" || { cat "$data/check.out" >&2; exit 1; }

RESULTS="$WORK/results.txt"
: >"$RESULTS"
for round in $(seq 1 "$REPEAT"); do
    rm -f "$data/ours.geojson" "$data/ogr.geojson" "$data/map.png"
    echo "round $round: tobrin-inspect --geojson" >&2
    /usr/bin/time -v -o "$data/ours.time" "$INSPECT" "$data/sheet.mca" --geojson "$data/ours.geojson"
    echo "round $round: ogr2ogr -f GeoJSON" >&2
    /usr/bin/time -v -o "$data/ogr.time" ogr2ogr -f GeoJSON "$data/ogr.geojson" "$data/points.csv" \
        -oo X_POSSIBLE_NAMES=lon -oo Y_POSSIBLE_NAMES=lat -oo KEEP_GEOM_COLUMNS=NO -a_srs EPSG:4326 \
        >"$data/ogr.out" 2>&1 || { tail -n 20 "$data/ogr.out" >&2; exit 1; }
    echo "round $round: tobrin-inspect --png 2048x2048" >&2
    /usr/bin/time -v -o "$data/png.time" "$INSPECT" "$data/sheet.mca" --png "$data/map.png" --size 2048x2048
    echo "$round $(measure "$data/ours.time") $(measure "$data/ogr.time") $(measure "$data/png.time") \
$(du -k "$data/ours.geojson" | cut -f1) $(du -k "$data/ogr.geojson" | cut -f1)" >>"$RESULTS"
done

echo
echo "tobrin-inspect on a $ROWS-object sheet vs ogr2ogr -f GeoJSON of its source CSV (same round)"
awk '
    BEGIN { printf "%5s | %9s %8s %8s | %9s %8s %8s | %10s %9s | %9s %8s %8s | %8s %8s\n", "round",
                   "ours wall", "ours cpu", "ours MB", "ogr wall", "ogr cpu", "ogr MB", "wall ratio",
                   "cpu ratio", "png wall", "png cpu", "png MB", "ours MiB", "ogr MiB" }
    { printf "%5d | %8.2fs %7.2fs %8.1f | %8.2fs %7.2fs %8.1f | %10.2f %9.2f | %8.2fs %7.2fs %8.1f | %8.1f %8.1f\n",
             $1, $2, $3, $4, $5, $6, $7, $2 / $5, $3 / $6, $8, $9, $10, $11 / 1024, $12 / 1024 }' "$RESULTS"
echo "targets: --geojson wall ratio at most 1.0; --png within 2 s"
