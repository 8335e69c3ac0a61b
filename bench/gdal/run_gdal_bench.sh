#!/usr/bin/env bash
# GDAL source benchmark: the whole ZARNGIS_GDAL import of a generated
# 1M-point GeoPackage with six attributes (NAME, KIND, POP, HEIGHT, DAY, OPEN;
# WGS 84) by TobrinConsole, side by side in each round with
# `ogr2ogr -f SQLite` of the same GeoPackage, both under /usr/bin/time -v;
# then the same for a copy of it in a projected system (ETRS89 / LAEA Europe,
# EPSG:3035), whose every vertex the import transforms through PROJ.
# The GeoPackage is made by ogr2ogr from the shapefile benchmark's generated
# points (bench/shapefile/make_shapefiles.py); ogr2ogr (gdal-bin) serves the
# benchmark only.
#
#   bench/gdal/run_gdal_bench.sh
#   POINTS=100000 REPEAT=1 bench/gdal/run_gdal_bench.sh
#   BUILD_DIR=...  (Release build; default below)
set -euo pipefail

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-/tmp/tobrin-bench-gdal-build}"
POINTS="${POINTS:-1000000}"
REPEAT="${REPEAT:-3}"

command -v ogr2ogr >/dev/null || apt-get install -y gdal-bin >/dev/null
[ -x /usr/bin/time ] || apt-get install -y time >/dev/null

echo "building (Release) in $BUILD_DIR" >&2
cmake -S "$SRC" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOBRIN_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target TobrinConsole -j2 >/dev/null
CONSOLE="$BUILD_DIR/src/console/TobrinConsole"

WORK="$(mktemp -d "${WORK_DIR:-${TMPDIR:-/tmp}}/tobrin-gdal-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
echo "generating $POINTS points" >&2
python3 "$SRC/bench/shapefile/make_shapefiles.py" "$WORK" "$POINTS" 0
ogr2ogr -f GPKG "$WORK/points.gpkg" "$WORK/points.shp" -nln points
ogr2ogr -f GPKG "$WORK/points_3035.gpkg" "$WORK/points.gpkg" -t_srs EPSG:3035 -nln points
# The shapefile benchmark's configuration, reading the GeoPackage through GDAL.
sed -e 's|<driver>ZARNGIS_ARCINFO</driver>|<driver>ZARNGIS_GDAL</driver>|' \
    -e "s|<open_config>[^<]*</open_config>|<open_config>$WORK/points.gpkg</open_config>|" \
    "$WORK/tobrin_config.xml" > "$WORK/gdal_config.xml"
sed -e "s|points.gpkg|points_3035.gpkg|" "$WORK/gdal_config.xml" > "$WORK/gdal_3035_config.xml"
mkdir -p "$WORK/tmp"

measure() {  # LOG -> "wall_s cpu_s peak_MB"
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
    for what in gpkg gpkg-3035; do
        echo "round $round $what" >&2
        config="$WORK/gdal_config.xml" gpkg="$WORK/points.gpkg"
        if [ "$what" = gpkg-3035 ]; then
            config="$WORK/gdal_3035_config.xml" gpkg="$WORK/points_3035.gpkg"
        fi
        rm -rf "$WORK/sheet" "$WORK/sheet.mca" "$WORK/points.sqlite"
        mkdir -p "$WORK/sheet" && cp "$config" "$WORK/sheet/tobrin_config.xml"
        (cd "$WORK" && TMPDIR="$WORK/tmp" timed "$WORK/ours.time" "$CONSOLE" sheet/tobrin_config.xml)
        [ -s "$WORK/sheet.mca" ] || { echo "no sheet.mca written" >&2; cat "$WORK/ours.time.out" >&2; exit 1; }
        [ "$round" = 1 ] && grep -E "Warning|Error|finished" "$WORK/ours.time.out" >&2 || true
        timed "$WORK/ogr.time" ogr2ogr -f SQLite "$WORK/points.sqlite" "$gpkg"
        echo "import-$what $round $(measure "$WORK/ours.time") $(measure "$WORK/ogr.time")" >>"$RESULTS"
    done
done

echo
echo "GeoPackage of $POINTS points, six attributes: whole import vs ogr2ogr -f SQLite, back to back"
awk '
    BEGIN { printf "%-17s %5s | %9s %8s %8s | %9s %8s %8s | %10s\n", "what", "round", "ours wall",
                   "ours cpu", "ours MB", "ogr wall", "ogr cpu", "ogr MB", "wall ratio" }
    { printf "%-17s %5d | %8.2fs %7.2fs %8.1f | %8.2fs %7.2fs %8.1f | %10.2f\n",
             $1, $2, $3, $4, $5, $6, $7, $8, ($6 > 0 ? $3 / $6 : 0) }' "$RESULTS"
awk '
    { n[$1]++; r = ($6 > 0 ? $3 / $6 : 0)
      if (!($1 in rmin) || r < rmin[$1]) rmin[$1] = r; if (r > rmax[$1]) rmax[$1] = r
      if (!($1 in pmin) || $5 < pmin[$1]) pmin[$1] = $5; if ($5 > pmax[$1]) pmax[$1] = $5 }
    END { for (w in n) printf "%-17s %d rounds: wall ratio %.2f..%.2f, import peak %.1f..%.1f MB\n",
                              w, n[w], rmin[w], rmax[w], pmin[w], pmax[w] }' "$RESULTS"
echo "target: wall ratio at most 1.5; import peak below 100 MB"
