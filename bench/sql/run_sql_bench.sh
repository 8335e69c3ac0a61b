#!/usr/bin/env bash
# SQL source benchmark, by hand (the peers are tools, not dependencies):
#  1. Row pass over a SQLite table of 1M and 4M rows: bench_sql_rows (every
#     row placed and turned into an icon, as the importer reads it) beside
#     `ogr2ogr -f CSV /vsistdout/` of the same table; wall time and peak memory.
#  2. Whole import of the 1M table (TobrinConsole, packed sheet) beside
#     `ogr2ogr -f GPKG` of the same table.
#  3. Row pass over the same 1M rows in PostgreSQL (a private cluster started
#     here, socket only) beside `psql -c "\copy places to /dev/null"`.
# Each pair runs back to back in every round. The machine may be shared:
# compare processor time as well as wall time, and look at the spread.
#
#   bench/sql/run_sql_bench.sh                 # 1M and 4M rows, 3 rounds
#   ROWS="100000" PGROWS=100000 REPEAT=1 bench/sql/run_sql_bench.sh
#   BUILD_DIR=...  (Release build folder)   WORK_DIR=... (where the data goes)
set -euo pipefail

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-/tmp/tobrin-bench-sql-build}"
ROWS="${ROWS:-1000000 4000000}"
REPEAT="${REPEAT:-3}"
PGROWS="${PGROWS:-1000000}"

for tool in ogr2ogr:gdal-bin sqlite3:sqlite3 psql:postgresql-client; do
    command -v "${tool%%:*}" >/dev/null || apt-get install -y "${tool#*:}" >/dev/null
done
[ -x /usr/bin/time ] || apt-get install -y time >/dev/null

echo "building (Release) in $BUILD_DIR" >&2
cmake -S "$SRC" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOBRIN_TESTS=OFF -DTOBRIN_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target TobrinConsole bench_sql_rows -j2 >/dev/null
CONSOLE="$BUILD_DIR/src/console/TobrinConsole"
ROWPASS="$BUILD_DIR/bench/sql/bench_sql_rows"

WORK="$(mktemp -d "${WORK_DIR:-/tmp}/tobrin-sql-bench-XXXXXX")"
PGDIR=""
as=()
cleanup() {
    if [ -n "$PGDIR" ]; then
        "${as[@]}" "$PGBIN/pg_ctl" -D "$PGDIR/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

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

timed() {  # timed LOG command... (output discarded)
    local log=$1; shift
    /usr/bin/time -v -o "$log" "$@" >"$log.out" 2>&1 || { echo "failed: $*" >&2; tail -n 5 "$log.out" >&2; exit 1; }
}

generate_sql() {  # generate_sql ROWS -> the SELECT of the rows (portable)
    echo "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
          SELECT i AS id, 'Místo č. ' || i AS name, 12.0 + (i % 100000) / 25000.0 AS lon,
                 48.5 + (i / 100000) / 400.0 AS lat,
                 CASE i % 3 WHEN 0 THEN 'museum' ELSE 'cafe' END AS kind, 'Čtvrť ' || (i % 97) AS district FROM n"
}

RESULTS="$WORK/results.txt"
: >"$RESULTS"
for rows in $ROWS; do
    db="$WORK/places_$rows.sqlite"
    echo "generating $rows rows in SQLite" >&2
    sqlite3 "$db" "CREATE TABLE places AS $(generate_sql "$rows")"
    for round in $(seq 1 "$REPEAT"); do
        echo "rows $rows round $round" >&2
        timed "$WORK/ours.time" "$ROWPASS" QSQLITE "$db,,,,,places"
        timed "$WORK/ogr.time" ogr2ogr -f CSV /vsistdout/ "$db" places
        echo "sqlite-rows $rows $round $(measure "$WORK/ours.time") $(measure "$WORK/ogr.time")" >>"$RESULTS"
        if [ "$rows" = 1000000 ]; then
            rm -rf "$WORK/sheet" "$WORK/sheet.mca" "$WORK/places.gpkg"; mkdir -p "$WORK/sheet" "$WORK/tmp"
            # The icon style names its picture, as a user's configuration does
            # (the same small PNG as the CSV benchmark's).
            python3 -c "import sys; sys.path.insert(0, '$SRC/bench/e2e'); import make_points; make_points.png('$WORK/icon.png', (200, 30, 30))"
            sed -e "s|@DB@|$db|" -e "s|@ICON@|$WORK/icon.png|" >"$WORK/sheet/tobrin_config.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<settings><import><purpose>import</purpose><version>1002</version><lid>0</lid>
<id>bench_sql</id><name>SQL bench</name><driver>QSQLITE</driver>
<open_config>@DB@,,,,,places</open_config><coordinate_recipe>[Format( 3 )]</coordinate_recipe>
<packed>yes</packed><meaning>icon</meaning><opacity>255</opacity>
<model index="0"><pixmap_original>@ICON@</pixmap_original><drawer type="icon"><props>34|17|50|icon_0.png</props></drawer></model>
<column><name>id</name><original_column>0</original_column></column>
<column><name>name</name><text_on_map>yes</text_on_map><table_name>yes</table_name><original_column>1</original_column></column>
<column><name>lon</name><meaning>x</meaning><original_column>2</original_column></column>
<column><name>lat</name><meaning>y</meaning><original_column>3</original_column></column>
<column><name>district</name><table_note>yes</table_note><original_column>5</original_column></column>
</import></settings>
XML
            (cd "$WORK" && TMPDIR="$WORK/tmp" timed "$WORK/import.time" "$CONSOLE" sheet/tobrin_config.xml)
            [ -s "$WORK/sheet.mca" ] || { echo "no sheet.mca" >&2; exit 1; }
            timed "$WORK/gpkg.time" ogr2ogr -f GPKG "$WORK/places.gpkg" "$db" places
            echo "sqlite-import $rows $round $(measure "$WORK/import.time") $(measure "$WORK/gpkg.time")" >>"$RESULTS"
        fi
    done
    rm -f "$db"
done

# PostgreSQL: a private cluster, socket only, run by "nobody" when root.
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
PGDIR="$WORK/pg"
mkdir -p "$PGDIR"
if [ "$(id -u)" -eq 0 ]; then chown nobody:nogroup "$PGDIR"; chmod 755 "$WORK"; as=(runuser -u nobody --); fi
"${as[@]}" "$PGBIN/initdb" -D "$PGDIR/data" -U bench --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
"${as[@]}" "$PGBIN/pg_ctl" -D "$PGDIR/data" -w -l "$PGDIR/log" \
    -o "-c listen_addresses='' -c unix_socket_directories='$PGDIR'" start >/dev/null
pgrows=$PGROWS
echo "generating $pgrows rows in PostgreSQL" >&2
psql -X -q -h "$PGDIR" -U bench -d postgres -c "CREATE TABLE places AS $(generate_sql $pgrows)" -c "VACUUM ANALYZE places"
for round in $(seq 1 "$REPEAT"); do
    echo "postgres round $round" >&2
    timed "$WORK/ours.time" "$ROWPASS" QPSQL "postgres,bench,$PGDIR,,,places"
    timed "$WORK/psql.time" psql -X -q -h "$PGDIR" -U bench -d postgres -c "\\copy places to /dev/null"
    echo "postgres-rows $pgrows $round $(measure "$WORK/ours.time") $(measure "$WORK/psql.time")" >>"$RESULTS"
done

echo
echo "SQL sources: ours vs the peer, back to back (wall and processor seconds, peak MB of the process)"
awk '
    BEGIN { printf "%-14s %9s %5s | %9s %8s %8s | %9s %8s %8s | %10s %9s\n", "pass", "rows", "round",
                   "ours wall", "ours cpu", "ours MB", "peer wall", "peer cpu", "peer MB", "wall ratio", "cpu ratio" }
    { printf "%-14s %9d %5d | %8.2fs %7.2fs %8.1f | %8.2fs %7.2fs %8.1f | %10.2f %9.2f\n",
             $1, $2, $3, $4, $5, $6, $7, $8, $9, $4 / $7, $5 / $8 }' "$RESULTS"
echo "peers: sqlite-rows = ogr2ogr -f CSV /vsistdout/, sqlite-import = ogr2ogr -f GPKG (whole import),"
echo "       postgres-rows = psql \\copy ... to /dev/null"
echo "targets: sqlite-rows ratio at most 1.0, ours MB at 4M within 20 MB of 1M; sqlite-import ratio at most 1.0"
