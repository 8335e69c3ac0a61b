#!/usr/bin/env bash
# GPX and OV2 reading side by side with gpsbabel, on the same generated files,
# back to back in each round, both under /usr/bin/time -v:
#   GPX  about 50 MB (200k waypoints, 500k track points):
#        bench_point_list_read gpx F   vs  gpsbabel -i gpx -f F -o unicsv -F /dev/null
#   OV2  200k points (written by gpsbabel -o tomtom from a generated GPX):
#        bench_point_list_read ov2 F   vs  gpsbabel -i tomtom -f F -o unicsv -F /dev/null
# gpsbabel is a tool of this benchmark only, not a dependency of the importer.
#
#   bench/pointlists/run_point_lists.sh
#   REPEAT=5 BUILD_DIR=/somewhere WORK_DIR=/big/disk bench/pointlists/run_point_lists.sh
set -euo pipefail

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-/tmp/tobrin-bench-pointlists-build}"
REPEAT="${REPEAT:-3}"

command -v gpsbabel >/dev/null || apt-get install -y gpsbabel >/dev/null
[ -x /usr/bin/time ] || apt-get install -y time >/dev/null

echo "building bench_point_list_read (Release) in $BUILD_DIR" >&2
cmake -S "$SRC" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOBRIN_BENCH=ON -DTOBRIN_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target bench_point_list_read -j2 >/dev/null
READER="$(find "$BUILD_DIR" -name bench_point_list_read -type f -perm -u+x | head -n1)"

WORK="$(mktemp -d "${WORK_DIR:-${TMPDIR:-/tmp}}/tobrin-pointlists-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
echo "generating files in $WORK" >&2
python3 "$SRC/bench/pointlists/make_gpx.py" "$WORK/big.gpx"
python3 "$SRC/bench/pointlists/make_gpx.py" "$WORK/pois.gpx" 200000 0 0
gpsbabel -i gpx -f "$WORK/pois.gpx" -o tomtom -F "$WORK/pois.ov2"
ls -l "$WORK/big.gpx" "$WORK/pois.ov2" | awk '{ printf "%s %.1f MB\n", $NF, $5 / 1048576 }'

# measure LOG -> "wall_s peak_MB"
measure() {
    awk -F': ' '
        /Elapsed \(wall clock\)/ { n = split($2, p, ":"); wall = 0
                                   for (i = 1; i <= n; ++i) wall = wall * 60 + p[i] }
        /Maximum resident set size/ { peak = $2 / 1024 }
        END { printf "%.2f %.1f\n", wall, peak }' "$1"
}

run() {  # run LABEL COMMAND... -> "LABEL wall peak"
    local label="$1"
    shift
    /usr/bin/time -v -o "$WORK/time.txt" "$@" >"$WORK/out.txt" 2>&1 || { cat "$WORK/out.txt" >&2; exit 1; }
    echo "$label $(measure "$WORK/time.txt")"
}

{
    for round in $(seq 1 "$REPEAT"); do
        run gpx_tobrin "$READER" gpx "$WORK/big.gpx"
        run gpx_gpsbabel gpsbabel -i gpx -f "$WORK/big.gpx" -o unicsv -F /dev/null
        run ov2_tobrin "$READER" ov2 "$WORK/pois.ov2"
        run ov2_gpsbabel gpsbabel -i tomtom -f "$WORK/pois.ov2" -o unicsv -F /dev/null
    done
} >"$WORK/results.txt"
"$READER" gpx "$WORK/big.gpx"

echo "runs: $REPEAT each, back to back (the machine may be shared and loaded)"
echo "every run (label wall_s peak_MB):"
cat "$WORK/results.txt"
printf "%-14s %28s %24s\n" "" "wall s (min / median / max)" "peak MB (min / max)"
for label in gpx_tobrin gpx_gpsbabel ov2_tobrin ov2_gpsbabel; do
    walls=$(grep "^$label " "$WORK/results.txt" | awk '{ print $2 }' | sort -n | tr '\n' ' ')
    peaks=$(grep "^$label " "$WORK/results.txt" | awk '{ print $3 }' | sort -n | tr '\n' ' ')
    echo "$walls|$peaks" | awk -F'|' -v l="$label" '{
        n = split($1, w, " "); split($2, m, " ")
        printf "%-14s %10.2f / %5.2f / %5.2f %12.1f / %6.1f\n", l, w[1], w[int((n + 1) / 2)], w[n], m[1], m[n] }'
done
