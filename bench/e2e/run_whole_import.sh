#!/usr/bin/env bash
# Whole-import benchmark: TobrinConsole on a generated CSV (packed sheet, icon
# meaning, a name shown on the map, one stored column, lon/lat read with
# "[Format( 3 )]") side by side with `ogr2ogr -f GPKG` of the same CSV, both
# under /usr/bin/time -v, back to back in each round.
#
#   bench/e2e/run_whole_import.sh            # 1M and 4M rows, 2 rounds each
#   ROWS="100000" REPEAT=1 bench/e2e/run_whole_import.sh
#   BUILD_DIR=/somewhere/else  (Release build folder; default below)
#   WORK_DIR=/big/disk         (where the data goes; default: a mktemp folder)
set -euo pipefail

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-/tmp/tobrin-bench-e2e-build}"
ROWS="${ROWS:-1000000 4000000}"
REPEAT="${REPEAT:-2}"

if ! command -v ogr2ogr >/dev/null; then
    echo "ogr2ogr missing: installing gdal-bin (for this benchmark only)" >&2
    apt-get install -y gdal-bin >/dev/null || { apt-get update >/dev/null && apt-get install -y gdal-bin >/dev/null; }
fi
[ -x /usr/bin/time ] || apt-get install -y time >/dev/null

echo "building TobrinConsole (Release) in $BUILD_DIR" >&2
cmake -S "$SRC" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOBRIN_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target TobrinConsole -j2 >/dev/null
CONSOLE="$BUILD_DIR/src/console/TobrinConsole"
[ -x "$CONSOLE" ] || CONSOLE="$(find "$BUILD_DIR" -name TobrinConsole -type f -perm -u+x | head -n1)"

WORK="$(mktemp -d "${WORK_DIR:-${TMPDIR:-/tmp}}/tobrin-whole-XXXXXX")"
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

RESULTS="$WORK/results.txt"
: >"$RESULTS"
for rows in $ROWS; do
    data="$WORK/r$rows"
    echo "generating $rows rows" >&2
    python3 "$SRC/bench/e2e/make_points.py" "$data" "$rows"
    mkdir -p "$data/tmp"
    for round in $(seq 1 "$REPEAT"); do
        rm -f "$data/sheet.mca" "$data/points.gpkg"
        mkdir -p "$data/sheet" && cp "$data/tobrin_config.xml" "$data/sheet/"
        echo "round $round: TobrinConsole" >&2
        (cd "$data" && TMPDIR="$data/tmp" /usr/bin/time -v -o "$data/ours.time" \
            "$CONSOLE" sheet/tobrin_config.xml >"$data/ours.out" 2>&1) ||
            { echo "TobrinConsole failed:" >&2; tail -n 20 "$data/ours.out" >&2; exit 1; }
        [ -s "$data/sheet.mca" ] || { echo "no sheet.mca written" >&2; exit 1; }
        echo "round $round: ogr2ogr" >&2
        /usr/bin/time -v -o "$data/ogr.time" ogr2ogr -f GPKG "$data/points.gpkg" "$data/points.csv" \
            -oo X_POSSIBLE_NAMES=lon -oo Y_POSSIBLE_NAMES=lat -oo KEEP_GEOM_COLUMNS=NO \
            -a_srs EPSG:4326 -nln points >"$data/ogr.out" 2>&1 ||
            { echo "ogr2ogr failed:" >&2; tail -n 20 "$data/ogr.out" >&2; exit 1; }
        echo "$rows $round $(measure "$data/ours.time") $(measure "$data/ogr.time") \
$(du -k "$data/sheet.mca" | cut -f1) $(du -k "$data/points.gpkg" | cut -f1)" >>"$RESULTS"
    done
    rm -rf "$data"
done

echo
echo "Whole import of a generated CSV: TobrinConsole vs ogr2ogr -f GPKG (same machine, back to back)"
awk '
    BEGIN { printf "%9s %5s | %9s %8s %8s | %9s %8s %8s | %10s %9s | %8s %8s\n",
                   "rows", "round", "ours wall", "ours cpu", "ours MB", "ogr wall", "ogr cpu",
                   "ogr MB", "wall ratio", "cpu ratio", "mca MiB", "gpkg MiB" }
    { printf "%9d %5d | %8.2fs %7.2fs %8.1f | %8.2fs %7.2fs %8.1f | %10.2f %9.2f | %8.1f %8.1f\n",
             $1, $2, $3, $4, $5, $6, $7, $8, $3 / $6, $4 / $7, $9 / 1024, $10 / 1024
      if (!($1 in best) || $3 < best[$1]) best[$1] = $3
      if (!($1 in bestCpu) || $4 < bestCpu[$1]) bestCpu[$1] = $4 }
    END { if ((1000000 in best) && (4000000 in best))
              printf "4M / 1M rows (best of rounds): wall %.2f, cpu %.2f (target: wall at most 4.6)\n",
                     best[4000000] / best[1000000], bestCpu[4000000] / bestCpu[1000000] }' "$RESULTS"
echo "targets: wall ratio at most 1.0, ours peak below 100 MB"
