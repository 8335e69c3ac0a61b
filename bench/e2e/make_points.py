#!/usr/bin/env python3
"""Writes the whole-import benchmark input into a folder.

make_points.py FOLDER ROWS writes FOLDER/points.csv (name, lon, lat, kind,
note), three small PNG icons and FOLDER/tobrin_config.xml, to be copied to
FOLDER/sheet/ before each run (a packed run takes it into the archive): icon meaning,
packed, the name shown on the map, the note stored, lon/lat read with the
recipe "[Format( 3 )]". Rows are reproducible (fixed seed).
"""
import os
import random
import struct
import sys
import zlib

FIRST = ["Bäckerei", "Café", "Hôtel", "Gasthaus", "Škoda", "Łódź", "Ørsted", "Žižkov",
         "Müller", "Δέλτα", "Москва", "東京", "Straße", "Čertovka", "Señor", "Plain"]
SECOND = ["Süd", "Nord", "am Markt", "zum Löwen", "Červený", "Ölmühle", "Ђурђевак",
          "dvůr", "Grün", "Ávila", "Kraków", "Smith, John", "駅前", "Ålesund"]
KINDS = ["cafe", "pub", "shop", "fuel", "hotel", "other"]
NOTES = ["fresh bread", "open late", "", "cash only", "terrace", "parking; \"free\"",
         "Frühstück", "wifi", ""]


def png(path, rgb):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    size = 16
    raw = b"".join(b"\x00" + bytes(rgb) * size for _ in range(size))
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def quoted(text):
    if any(c in text for c in ",\"\n"):
        return '"' + text.replace('"', '""') + '"'
    return text


def write_csv(path, rows):
    rnd = random.Random(11)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("name,lon,lat,kind,note\n")
        lines = []
        for i in range(rows):
            name = "%s %s %d" % (rnd.choice(FIRST), rnd.choice(SECOND), i)
            lon = 12.09 + rnd.random() * 6.77   # a country-sized box
            lat = 48.55 + rnd.random() * 2.50
            lines.append("%s,%.6f,%.6f,%s,%s\n" % (quoted(name), lon, lat, rnd.choice(KINDS),
                                                   quoted(rnd.choice(NOTES))))
            if len(lines) == 10000:
                f.write("".join(lines))
                lines = []
        f.write("".join(lines))


def write_config(folder):
    icons = [("", "default"), ("cafe", "cafe"), ("pub", "pub")]
    x = '<?xml version="1.0" encoding="utf-8"?>\n<settings><import>\n'
    x += "<purpose>import</purpose><version>1002</version><lid>0</lid>\n"
    x += "<id>bench_sheet</id><name>Whole import benchmark</name><driver>ZARNCSV_DRIVER</driver>\n"
    x += "<open_config>%s</open_config>\n" % os.path.join(folder, "points.csv")
    x += "<coordinate_recipe>[Format( 3 )]</coordinate_recipe>\n"
    x += "<packed>yes</packed><meaning>icon</meaning><opacity>255</opacity>\n"
    for index, (value, name) in enumerate(icons):
        x += '<model index="%d">' % index
        if value:
            x += "<distinct_style>%s</distinct_style>" % value
        x += "<pixmap_original>%s</pixmap_original>" % os.path.join(folder, name + ".png")
        x += '<drawer type="icon"><props>34|17|50|icon_%d.png</props></drawer>' % index
        x += ('<drawer type="text"><props>Tahoma|Regular|12|10|0|0|FFFFFF|000000|000000|'
              "no|no|center|middle|none|50|0|0</props></drawer></model>\n")
    columns = [("name", "", "yes", "no", "yes"), ("lon", "x", "no", "no", "no"),
               ("lat", "y", "no", "no", "no"), ("kind", "icon", "no", "no", "no"),
               ("note", "", "no", "yes", "no")]
    for original, (name, role, on_map, stored, visible) in enumerate(columns):
        x += "<column><name>%s</name>" % name
        if role:
            x += "<meaning>%s</meaning>" % role
        x += ("<text_on_map>%s</text_on_map><table_note>%s</table_note><table_name>%s</table_name>"
              "<original_column>%d</original_column></column>\n" % (on_map, stored, visible, original))
    x += "</import></settings>\n"
    with open(os.path.join(folder, "tobrin_config.xml"), "w", encoding="utf-8") as f:
        f.write(x)
    for (_, name), rgb in zip(icons, [(200, 30, 30), (30, 160, 30), (30, 30, 200)]):
        png(os.path.join(folder, name + ".png"), rgb)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_points.py FOLDER ROWS")
    folder, rows = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    write_csv(os.path.join(folder, "points.csv"), rows)
    write_config(folder)


if __name__ == "__main__":
    main()
