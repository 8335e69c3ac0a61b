#!/usr/bin/env python3
"""Generated data of the postcode benchmark.

make_postcodes.py FOLDER SHEET_ROWS ADDRESS_ROWS writes into FOLDER:
  sheet.csv      SHEET_ROWS distinct invented postcodes with positions in the
                 packed sheet's range (postcode,lon,lat)
  addresses.csv  ADDRESS_ROWS addresses, each with a postcode of the sheet
                 and that postcode's position (name,postcode,lon,lat)
  postcode.xml   the configuration of the import placed by postcode
  xy.xml         the same import placed by the lon/lat columns
"""
import os
import random
import sys

LETTERS = "ABDEFGHJLNPQRSTUWXYZ"


def postcode(i):
    # Mixed radix: letter letter digit digit ' ' digit letter letter.
    parts = []
    for radix, alphabet in ((20, LETTERS), (20, LETTERS), (10, "0123456789"), (10, "0123456789"),
                            (10, "0123456789"), (20, LETTERS), (20, LETTERS)):
        parts.append(alphabet[i % radix])
        i //= radix
    p = "".join(parts)
    return p[:4] + " " + p[4:]


def config(path, csv, recipe, columns):
    cols = ""
    for name, role, original in columns:
        meaning = "<meaning>%s</meaning>" % role if role else ""
        shown = "yes" if name == "name" else "no"
        cols += ("<column><name>%s</name>%s<text_on_map>%s</text_on_map><table_note>no</table_note>"
                 "<table_name>%s</table_name><original_column>%d</original_column></column>\n"
                 % (name, meaning, shown, shown, original))
    with open(path, "w") as f:
        f.write("""<?xml version="1.0" encoding="utf-8"?>
<settings><import><purpose>import</purpose><version>1002</version><lid>0</lid>
<id>bench</id><name>Postcode benchmark</name><driver>ZARNCSV_DRIVER</driver>
<open_config>%s</open_config><coordinate_recipe>%s</coordinate_recipe>
<packed>yes</packed><meaning>icon</meaning><opacity>255</opacity>
<model index="0"><pixmap_original>%s</pixmap_original><drawer type="icon"><props>34|17|50|poi_default.png</props></drawer></model>
%s</import></settings>
""" % (csv, recipe, os.path.join(os.path.dirname(csv), "default.png"), cols))


def main():
    folder, sheet_rows, address_rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(23)
    positions = []
    with open(os.path.join(folder, "sheet.csv"), "w") as f:
        f.write("postcode,lon,lat\n")
        for i in range(sheet_rows):
            lon = round(rng.uniform(-5.5, 1.7), 6)
            lat = round(rng.uniform(50.0, 58.5), 6)
            positions.append((lon, lat))
            f.write("%s,%.6f,%.6f\n" % (postcode(i), lon, lat))
    csv = os.path.join(folder, "addresses.csv")
    with open(csv, "w") as f:
        f.write("name,postcode,lon,lat\n")
        for i in range(address_rows):
            k = rng.randrange(sheet_rows)
            lon, lat = positions[k]
            f.write("Shop %d,%s,%.6f,%.6f\n" % (i, postcode(k), lon, lat))
    config(os.path.join(folder, "postcode.xml"), csv, "Postcode,britain_ta_pcd",
           [("name", "", 0), ("postcode", "pcd", 1)])
    config(os.path.join(folder, "xy.xml"), csv, "[Format( 3 )]",
           [("name", "", 0), ("lon", "x", 2), ("lat", "y", 3)])


if __name__ == "__main__":
    main()
