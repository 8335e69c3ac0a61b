#!/usr/bin/env bash
# Makes amenities.gpkg, the example's source: 240 invented park benches and
# fountains around Oxford, written by ogr2ogr (Debian package gdal-bin, needed
# only here) into a GeoPackage in British National Grid (EPSG:27700), so the
# import transforms its positions without any coordinate recipe.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
python3 - > amenities.geojson <<'PY'
import json, random
random.seed(27)
parks = ["Hollow Meadow", "Kestrel Green", "Linden Walk", "Millrace Park", "Orchard Rise", "Willow Bank"]
features = []
for i in range(240):
    kind = "fountain" if i % 5 == 0 else "bench"
    park = parks[i % len(parks)]
    lon = round(-1.30 + random.random() * 0.10, 6)
    lat = round(51.72 + random.random() * 0.06, 6)
    features.append({"type": "Feature",
                     "properties": {"name": f"{park} {kind} {i + 1}", "kind": kind, "park": park,
                                    "installed": f"{2000 + i % 24:04d}-{1 + i % 12:02d}-{1 + i % 28:02d}",
                                    "seats": 0 if kind == "fountain" else 2 + i % 4},
                     "geometry": {"type": "Point", "coordinates": [lon, lat]}})
print(json.dumps({"type": "FeatureCollection", "features": features}))
PY
rm -f amenities.gpkg
ogr2ogr -f GPKG amenities.gpkg amenities.geojson -t_srs EPSG:27700 -nln amenities
rm amenities.geojson
