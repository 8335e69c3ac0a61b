# A generated GPX of about 49 MB: 200k waypoints (name, elevation, time,
# symbol) and 500 tracks of 1000 track points (elevation, time) in 2 segments.
#   python3 make_gpx.py OUT.gpx [WAYPOINTS] [TRACKS] [POINTS_PER_TRACK]
import random
import sys

out = sys.argv[1]
waypoints = int(sys.argv[2]) if len(sys.argv) > 2 else 200000
tracks = int(sys.argv[3]) if len(sys.argv) > 3 else 500
per_track = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
rng = random.Random(5)
with open(out, "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
    f.write('<gpx version="1.1" creator="bench" xmlns="http://www.topografix.com/GPX/1/1">\n')
    for i in range(waypoints):
        f.write('  <wpt lat="%.7f" lon="%.7f">\n    <ele>%.2f</ele>\n'
                '    <time>2024-05-%02dT10:%02d:%02dZ</time>\n    <name>Place %d</name>\n'
                '    <sym>Flag, Blue</sym>\n  </wpt>\n'
                % (rng.uniform(-60, 70), rng.uniform(-179, 179), rng.uniform(0, 3000),
                   1 + i % 28, i % 60, (i * 7) % 60, i))
    for t in range(tracks):
        f.write('  <trk>\n    <name>Track %d</name>\n' % t)
        lat, lon = rng.uniform(-60, 70), rng.uniform(-179, 179)
        for s in range(2):
            f.write('    <trkseg>\n')
            for i in range(per_track // 2):
                lat += rng.uniform(-0.001, 0.001)
                lon += rng.uniform(-0.001, 0.001)
                f.write('      <trkpt lat="%.7f" lon="%.7f"><ele>%.1f</ele>'
                        '<time>2024-06-01T%02d:%02d:%02dZ</time></trkpt>\n'
                        % (lat, lon, rng.uniform(0, 3000), (i // 3600) % 24, (i // 60) % 60, i % 60))
            f.write('    </trkseg>\n')
        f.write('  </trk>\n')
    f.write('</gpx>\n')
