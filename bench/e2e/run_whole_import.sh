#!/usr/bin/env bash
# Whole-import benchmark: TobrinConsole on a generated CSV (packed sheet, icon
# meaning, a name shown on the map, one stored column, lon/lat read with
# "[Format( 3 )]") side by side with `ogr2ogr -f SQLite` of the same CSV (the
# tool a user would pick to just copy the rows), both under /usr/bin/time -v,
# back to back in each round. Also prints the archive's size beside the size
# the same archive has with every block deflated by zlib at level 9 (how the
# sheet was packed before), and the load average of the machine.
#
#   BUILD_DIR=/tmp/tobrin-rel bench/e2e/run_whole_import.sh   # 1M and 4M rows, 3 rounds
#   ROWS="100000" REPEAT=1 bench/e2e/run_whole_import.sh      # a quick run
#   CONSOLE=/path/to/TobrinConsole   (a built program; then nothing is built)
#   WORK_DIR=/big/disk               (where the data goes; default: a mktemp folder)
#   STAGES=1                         (one more run per row count, printing when
#                                     each step began and its peak memory)
# Targets: 1M rows wall at most 1.0x ogr2ogr -f SQLite; peak memory at most
# 64 MB at 1M and 4M; 4M within 4.3x the 1M time; archive not larger than zlib-9.
set -euo pipefail

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-/tmp/tobrin-bench-e2e-build}"
ROWS="${ROWS:-1000000 4000000}"
REPEAT="${REPEAT:-3}"

if ! command -v ogr2ogr >/dev/null; then
    echo "ogr2ogr missing: installing gdal-bin (for this benchmark only)" >&2
    apt-get install -y gdal-bin >/dev/null || { apt-get update >/dev/null && apt-get install -y gdal-bin >/dev/null; }
fi
[ -x /usr/bin/time ] || apt-get install -y time >/dev/null

if [ -z "${CONSOLE:-}" ]; then
    echo "building TobrinConsole (Release) in $BUILD_DIR" >&2
    LAUNCHER=()
    command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$SRC" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOBRIN_TESTS=OFF "${LAUNCHER[@]}" >/dev/null
    cmake --build "$BUILD_DIR" --target TobrinConsole -j2 >/dev/null
    CONSOLE="$BUILD_DIR/src/console/TobrinConsole"
fi
[ -x "$CONSOLE" ] || { echo "no program at $CONSOLE" >&2; exit 1; }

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

fresh_sheet() {  # fresh_sheet DATA: an empty output folder with the configuration
    rm -rf "$1/sheet" "$1/sheet.mca"
    mkdir -p "$1/sheet" && cp "$1/tobrin_config.xml" "$1/sheet/"
}

# stages DATA: one import, sampling its memory and console output every 0.1 s.
stages() {
    local data=$1 out="$WORK/stages.out" samples="$WORK/stages.txt"
    fresh_sheet "$data"
    : >"$samples"
    (cd "$data" && TMPDIR="$data/tmp" exec "$CONSOLE" sheet/tobrin_config.xml >"$out" 2>&1) &
    local pid=$! start
    start=$(date +%s.%N)
    while kill -0 "$pid" 2>/dev/null; do
        local rss step
        rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
        step=$(tr '\r' '\n' <"$out" | grep -oE '\[Step [0-9]+\][^.]*|icons copied|packed to' | tail -n1 || true)
        echo "$(echo "$(date +%s.%N) - $start" | bc) ${rss:-0} ${step:-starting}" >>"$samples"
        sleep 0.1
    done
    wait "$pid" || { echo "TobrinConsole failed" >&2; tail -n 5 "$out" >&2; exit 1; }
    local end
    end=$(echo "$(date +%s.%N) - $start" | bc)
    echo "stages of one run (sampled every 0.1 s; a step's time runs to the next one's start):"
    awk -v end="$end" '{ t = $1; kb = $2; $1 = ""; $2 = ""; k = substr($0, 3)
                         if (k == "icons copied") k = "icons copied; packing"
                         if (k == "packed to") k = "packed; closing"
                         if (!(k in first)) { first[k] = t; order[++n] = k }
                         if (kb > peak[k]) peak[k] = kb }
         END { for (i = 1; i <= n; ++i) {
                   next_t = (i < n) ? first[order[i + 1]] : end
                   printf "  %-44s %7.2f s  peak %6.1f MB\n", order[i], next_t - first[order[i]], peak[order[i]] / 1024 } }' "$samples"
}

RESULTS="$WORK/results.txt"
: >"$RESULTS"
for rows in $ROWS; do
    data="$WORK/r$rows"
    echo "generating $rows rows" >&2
    python3 "$SRC/bench/e2e/make_points.py" "$data" "$rows"
    mkdir -p "$data/tmp"
    for round in $(seq 1 "$REPEAT"); do
        fresh_sheet "$data"
        rm -f "$data/points.sqlite"
        load=$(cut -d' ' -f1 /proc/loadavg)
        echo "rows $rows round $round: TobrinConsole (load $load)" >&2
        (cd "$data" && TMPDIR="$data/tmp" /usr/bin/time -v -o "$data/ours.time" \
            "$CONSOLE" sheet/tobrin_config.xml >"$data/ours.out" 2>&1) ||
            { echo "TobrinConsole failed:" >&2; tail -n 20 "$data/ours.out" >&2; exit 1; }
        [ -s "$data/sheet.mca" ] || { echo "no sheet.mca written" >&2; exit 1; }
        echo "rows $rows round $round: ogr2ogr -f SQLite" >&2
        /usr/bin/time -v -o "$data/ogr.time" ogr2ogr -f SQLite "$data/points.sqlite" "$data/points.csv" \
            -oo X_POSSIBLE_NAMES=lon -oo Y_POSSIBLE_NAMES=lat -oo KEEP_GEOM_COLUMNS=NO \
            -a_srs EPSG:4326 -nln points >"$data/ogr.out" 2>&1 ||
            { echo "ogr2ogr failed:" >&2; tail -n 20 "$data/ogr.out" >&2; exit 1; }
        echo "$rows $round $(measure "$data/ours.time") $(measure "$data/ogr.time") $load" >>"$RESULTS"
    done
    mca=$(stat -c %s "$data/sheet.mca")
    zlib9=$(python3 "$SRC/bench/e2e/archive_contents.py" --zlib9-size "$data/sheet.mca")
    echo "$rows $mca $zlib9" >>"$WORK/sizes.txt"
    if [ -n "${STAGES:-}" ]; then
        echo "rows $rows: one more run for the stages" >&2
        echo "$rows rows, $(stages "$data")" >>"$WORK/stages-all.txt"
    fi
    rm -rf "$data"
done

echo
echo "Whole import of a generated CSV: TobrinConsole vs ogr2ogr -f SQLite (same machine, back to back)"
awk '
    BEGIN { printf "%9s %5s | %9s %8s %8s | %9s %8s %8s | %10s %9s | %6s\n",
                   "rows", "round", "ours wall", "ours cpu", "ours MB", "ogr wall", "ogr cpu",
                   "ogr MB", "wall ratio", "cpu ratio", "load" }
    { printf "%9d %5d | %8.2fs %7.2fs %8.1f | %8.2fs %7.2fs %8.1f | %10.2f %9.2f | %6.2f\n",
             $1, $2, $3, $4, $5, $6, $7, $8, $3 / $6, $4 / $7, $9
      r = $3 / $6
      if (!($1 in lo) || r < lo[$1]) lo[$1] = r
      if (!($1 in hi) || r > hi[$1]) hi[$1] = r
      if (!($1 in best) || $3 < best[$1]) best[$1] = $3
      if (!($1 in bestCpu) || $4 < bestCpu[$1]) bestCpu[$1] = $4
      if ($5 > peak[$1]) peak[$1] = $5 }
    END { for (rows in lo)
              printf "%9d rows: wall ratio %.2f to %.2f, best wall %.2fs, highest peak %.1f MB\n",
                     rows, lo[rows], hi[rows], best[rows], peak[rows]
          if ((1000000 in best) && (4000000 in best))
              printf "4M / 1M rows (best of rounds): wall %.2f, cpu %.2f\n",
                     best[4000000] / best[1000000], bestCpu[4000000] / bestCpu[1000000] }' "$RESULTS"
awk '{ printf "%9d rows: archive %.2f MiB, with zlib level 9 blocks %.2f MiB (%+.3f%%)\n",
              $1, $2 / 1048576, $3 / 1048576, ($2 - $3) * 100 / $3 }' "$WORK/sizes.txt"
[ -s "$WORK/stages-all.txt" ] && cat "$WORK/stages-all.txt"
echo "targets: 1M wall ratio at most 1.0; peak at most 64 MB at 1M and 4M; 4M/1M wall at most 4.3;"
echo "         archive not larger than with zlib level 9 blocks"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) (2 cores; figures under load are slower)"
