#!/usr/bin/env bash
# Shapefile benchmark, side by side with ogr2ogr (gdal-bin, for the benchmark
# only), back to back in each round, under /usr/bin/time -v:
#   1. the lockstep read (values decoded, vertices converted with
#      "[Format( 3 )]") of a generated 1M-point shapefile with six attributes
#      and of a 100k-polygon x 50-vertex shapefile, by bench_shapefile_read,
#      against `ogr2ogr -f Memory` reading the same files;
#   2. the whole ZARNGIS_ARCINFO import of the 1M-point file by TobrinConsole
#      against `ogr2ogr -f GPKG` of the same file.
#
#   bench/shapefile/run_shapefile_bench.sh
#   POINTS=100000 POLYGONS=10000 REPEAT=1 bench/shapefile/run_shapefile_bench.sh
#   BUILD_DIR=...  (Release build with -DTOBRIN_BENCH=ON; default below)
set -euo pipefail

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-/tmp/tobrin-bench-shapefile-build}"
POINTS="${POINTS:-1000000}"
POLYGONS="${POLYGONS:-100000}"
REPEAT="${REPEAT:-3}"

if ! command -v ogr2ogr >/dev/null; then
    echo "ogr2ogr missing: installing gdal-bin (for this benchmark only)" >&2
    apt-get install -y gdal-bin >/dev/null || { apt-get update >/dev/null && apt-get install -y gdal-bin >/dev/null; }
fi
[ -x /usr/bin/time ] || apt-get install -y time >/dev/null

echo "building (Release) in $BUILD_DIR" >&2
cmake -S "$SRC" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOBRIN_TESTS=OFF -DTOBRIN_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target TobrinConsole bench_shapefile_read -j2 >/dev/null
CONSOLE="$BUILD_DIR/src/console/TobrinConsole"
READER="$(find "$BUILD_DIR" -name bench_shapefile_read -type f -perm -u+x | head -n1)"

WORK="$(mktemp -d "${WORK_DIR:-${TMPDIR:-/tmp}}/tobrin-shapefile-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
echo "generating $POINTS points and $POLYGONS polygons" >&2
python3 "$SRC/bench/shapefile/make_shapefiles.py" "$WORK" "$POINTS" "$POLYGONS"
mkdir -p "$WORK/tmp"

# measure LOG -> "wall_s cpu_s peak_MB"
measure() {
    awk -F': ' '
        /Elapsed \(wall clock\)/ { n = split($2, p, ":"); wall = 0
                                   for (i = 1; i <= n; ++i) wall = wall * 60 + p[i] }
        /User time \(seconds\)/   { cpu += $2 }
        /System time \(seconds\)/ { cpu += $2 }
        /Maximum resident set size/ { peak = $2 / 1024 }
        END { printf "%.2f %.2f %.1f\n", wall, cpu, peak }' "$1"
}
timed() {  # LOG COMMAND...
    local log=$1
    shift
    /usr/bin/time -v -o "$log" "$@" >"$log.out" 2>&1 || { echo "failed: $*" >&2; tail -n 20 "$log.out" >&2; exit 1; }
}

RESULTS="$WORK/results.txt"
: >"$RESULTS"
for round in $(seq 1 "$REPEAT"); do
    for layer in points polygons; do
        meaning=1
        [ "$layer" = polygons ] && meaning=4
        echo "round $round: read $layer" >&2
        timed "$WORK/ours.time" "$READER" "$WORK/$layer" "[Format( 3 )]" "$meaning"
        rm -f "$WORK/mem"
        timed "$WORK/ogr.time" ogr2ogr -f Memory "$WORK/mem" "$WORK/$layer.shp"
        echo "read-$layer $round $(measure "$WORK/ours.time") $(measure "$WORK/ogr.time")" >>"$RESULTS"
        [ "$round" = 1 ] && echo "  ours: $(cat "$WORK/ours.time.out")" >&2
    done
    echo "round $round: whole import of the points" >&2
    rm -rf "$WORK/sheet" "$WORK/sheet.mca" "$WORK/points.gpkg"
    mkdir -p "$WORK/sheet" && cp "$WORK/tobrin_config.xml" "$WORK/sheet/"
    (cd "$WORK" && TMPDIR="$WORK/tmp" timed "$WORK/ours.time" "$CONSOLE" sheet/tobrin_config.xml)
    [ -s "$WORK/sheet.mca" ] || { echo "no sheet.mca written" >&2; cat "$WORK/ours.time.out" >&2; exit 1; }
    timed "$WORK/ogr.time" ogr2ogr -f GPKG "$WORK/points.gpkg" "$WORK/points.shp"
    echo "import-points $round $(measure "$WORK/ours.time") $(measure "$WORK/ogr.time")" >>"$RESULTS"
done

echo
echo "Shapefiles ($POINTS points, $POLYGONS polygons x 50 vertices): ours vs ogr2ogr, back to back"
awk '
    BEGIN { printf "%-14s %5s | %9s %8s %8s | %9s %8s %8s | %10s\n", "what", "round", "ours wall",
                   "ours cpu", "ours MB", "ogr wall", "ogr cpu", "ogr MB", "wall ratio" }
    { printf "%-14s %5d | %8.2fs %7.2fs %8.1f | %8.2fs %7.2fs %8.1f | %10.2f\n",
             $1, $2, $3, $4, $5, $6, $7, $8, ($6 > 0 ? $3 / $6 : 0) }' "$RESULTS"
echo "peers: read-* against ogr2ogr -f Memory, import-points against ogr2ogr -f GPKG"
echo "targets: wall ratio at most 1.0; import peak below 100 MB"
