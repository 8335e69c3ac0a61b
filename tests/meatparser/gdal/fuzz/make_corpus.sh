#!/usr/bin/env bash
# Makes the seed corpus of the GDAL reader's fuzz target from the reader's
# fixtures: each seed is one byte choosing the kind (0 GeoJSON, 1 KML,
# 2 FlatGeobuf, 3 CSV with a WKT column, 4 GeoPackage) and the file. The
# GeoPackage seed is a small copy of kinds.gpkg (no spatial index, 512-byte
# pages) made with ogr2ogr and sqlite3, which are needed only here.
#   tests/meatparser/gdal/fuzz/make_corpus.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
f=../fixtures
c=gdal_reader_corpus
rm -rf "$c" && mkdir "$c"
seed() { { printf "$1"; cat "$2"; } > "$c/$3"; }
seed '\x00' $f/points.geojson points_geojson
seed '\x00' $f/areas.geojson areas_geojson
seed '\x00' $f/sources/values.geojson values_geojson
seed '\x01' $f/areas.kml areas_kml
seed '\x01' $f/lines.kml lines_kml
seed '\x02' $f/lines.fgb lines_fgb
seed '\x02' $f/nocrs.fgb nocrs_fgb
seed '\x03' $f/sources/kinds.csv kinds_csv
small=$(mktemp -d)
trap 'rm -rf "$small"' EXIT
ogr2ogr -f GPKG "$small/kinds.gpkg" $f/sources/kinds.csv -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO \
  -a_srs EPSG:4326 -nlt GEOMETRY -nln kinds -lco SPATIAL_INDEX=NO
sqlite3 "$small/kinds.gpkg" "PRAGMA page_size=512; VACUUM;"
seed '\x04' "$small/kinds.gpkg" kinds_gpkg
seed '\x04' $f/broken.gpkg broken_gpkg
