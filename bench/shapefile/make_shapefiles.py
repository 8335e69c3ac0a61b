#!/usr/bin/env python3
"""Writes the benchmark shapefiles straight from their byte layout:
  points.shp/.shx/.dbf    N points in decimal degrees, six attributes
                          (NAME C40, KIND C12, POP N10, HEIGHT N12.3,
                          DAY D8, OPEN L1), text in UTF-8 with a .cpg
  polygons.shp/.shx/.dbf  M polygons of 50 vertices (one ring), NAME C20, AREA N14.4
usage: make_shapefiles.py FOLDER N M"""
import math, os, random, struct, sys

folder, n_points, n_polygons = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(folder, exist_ok=True)
rnd = random.Random(15)


def headers(shape_type, shp_len, shx_len, box):
    def one(length):
        h = struct.pack('>iiiiiii', 9994, 0, 0, 0, 0, 0, length // 2)
        h += struct.pack('<ii', 1000, shape_type) + struct.pack('<8d', *box, 0, 0, 0, 0)
        return h
    return one(shp_len), one(shx_len)


def dbf(path, fields, rows):
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    with open(path, 'wb') as f:
        f.write(struct.pack('<BBBBIHH20x', 3, 126, 1, 1, len(rows) if isinstance(rows, list) else rows[0],
                            header_length, record_length))
        for name, kind, width, decimals in fields:
            f.write(struct.pack('<11sc4xBB14x', name.encode(), kind.encode(), width, decimals))
        f.write(b'\r')
        for values in (rows if isinstance(rows, list) else rows[1]()):
            f.write(b' ' + values)
        f.write(b'\x1a')
    with open(path[:-4] + '.cpg', 'w') as f:
        f.write('UTF-8')


def write_shape(base, shape_type, records, box):
    shp_body = bytearray()
    shx_body = bytearray()
    offset = 100
    for i, content in enumerate(records, 1):
        shx_body += struct.pack('>ii', offset // 2, len(content) // 2)
        shp_body += struct.pack('>ii', i, len(content) // 2) + content
        offset += 8 + len(content)
    shp_head, shx_head = headers(shape_type, 100 + len(shp_body), 100 + len(shx_body), box)
    with open(base + '.shp', 'wb') as f:
        f.write(shp_head + shp_body)
    with open(base + '.shx', 'wb') as f:
        f.write(shx_head + shx_body)


kinds = [b'cafe', b'museum', b'pub', b'hotel', b'camp', b'shop']
names = ['Kavárna', 'Straße', 'Площадь', 'Plain', 'Ödön', 'Café']

# Points.
coords = [(rnd.uniform(-10, 30), rnd.uniform(35, 60)) for _ in range(n_points)]
write_shape(os.path.join(folder, 'points'), 1,
            (struct.pack('<idd', 1, x, y) for x, y in coords), (-10, 35, 30, 60))


def point_rows():
    for i in range(n_points):
        name = ('%s %d' % (names[i % len(names)], i)).encode('utf-8')[:40].ljust(40)
        kind = kinds[i % len(kinds)].ljust(12)
        pop = (b'%10d' % (i * 7 % 100000)) if i % 10 else b'*' * 10
        height = b'%12.3f' % (i % 5000 / 3.0)
        day = b'%04d%02d%02d' % (1990 + i % 30, 1 + i % 12, 1 + i % 28)
        yes = b'TF?'[i % 3:i % 3 + 1]
        yield name + kind + pop + height + day + yes


dbf(os.path.join(folder, 'points.dbf'),
    [('NAME', 'C', 40, 0), ('KIND', 'C', 12, 0), ('POP', 'N', 10, 0), ('HEIGHT', 'N', 12, 3),
     ('DAY', 'D', 8, 0), ('OPEN', 'L', 1, 0)], (n_points, point_rows))
del coords

# Polygons: 50-vertex rings (49 around a circle and the closing vertex).
def polygons():
    for i in range(n_polygons):
        cx, cy, r = rnd.uniform(-10, 30), rnd.uniform(35, 60), rnd.uniform(0.001, 0.05)
        ring = [(cx + r * math.cos(2 * math.pi * k / 49), cy + r * math.sin(2 * math.pi * k / 49))
                for k in range(49)]
        ring.append(ring[0])
        flat = [v for p in ring for v in p]
        yield (struct.pack('<i4dii', 5, cx - r, cy - r, cx + r, cy + r, 1, 50) + struct.pack('<i', 0)
               + struct.pack('<100d', *flat))


write_shape(os.path.join(folder, 'polygons'), 5, polygons(), (-10.1, 34.9, 30.1, 60.1))
dbf(os.path.join(folder, 'polygons.dbf'), [('NAME', 'C', 20, 0), ('AREA', 'N', 14, 4)],
    (n_polygons, lambda: ((b'poly %d' % i).ljust(20) + b'%14.4f' % (i / 7.0) for i in range(n_polygons))))

# The configuration of the whole import of the points (icons by KIND, NAME on
# the map and in the table, HEIGHT stored), packed, as the CSV benchmark's.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
from make_points import png  # noqa: E402

folder = os.path.abspath(folder)
icons = [('', 'default'), ('cafe', 'cafe'), ('pub', 'pub')]
x = '<?xml version="1.0" encoding="utf-8"?>\n<settings><import>\n'
x += '<purpose>import</purpose><version>1002</version><lid>0</lid>\n'
x += '<id>bench_sheet</id><name>Shapefile import benchmark</name><driver>ZARNGIS_ARCINFO</driver>\n'
x += '<open_config>%s</open_config>\n' % os.path.join(folder, 'points')
x += '<coordinate_recipe>[Format( 3 )]</coordinate_recipe>\n'
x += '<packed>yes</packed><meaning>icon</meaning><opacity>255</opacity>\n'
for index, (value, name) in enumerate(icons):
    x += '<model index="%d">' % index
    if value:
        x += '<distinct_style>%s</distinct_style>' % value
    x += '<pixmap_original>%s</pixmap_original>' % os.path.join(folder, name + '.png')
    x += '<drawer type="icon"><props>34|17|50|icon_%d.png</props></drawer>' % index
    x += ('<drawer type="text"><props>Tahoma|Regular|12|10|0|0|FFFFFF|000000|000000|'
          'no|no|center|middle|none|50|0|0</props></drawer></model>\n')
columns = [('NAME', '', 'yes', 'no', 'yes'), ('KIND', 'icon', 'no', 'no', 'no'),
           ('HEIGHT', '', 'no', 'yes', 'no')]
for original, (name, role, on_map, stored, visible) in enumerate(columns):
    x += '<column><name>%s</name>' % name
    if role:
        x += '<meaning>%s</meaning>' % role
    x += ('<text_on_map>%s</text_on_map><table_note>%s</table_note><table_name>%s</table_name>'
          '<original_column>%d</original_column></column>\n' % (on_map, stored, visible, original))
x += '</import></settings>\n'
with open(os.path.join(folder, 'tobrin_config.xml'), 'w', encoding='utf-8') as f:
    f.write(x)
for (_, name), rgb in zip(icons, [(200, 30, 30), (30, 160, 30), (30, 30, 200)]):
    png(os.path.join(folder, name + '.png'), rgb)
