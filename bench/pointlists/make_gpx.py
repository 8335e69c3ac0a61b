# A generated GPX of about 50 MB: 200k waypoints (name, elevation,
# symbol) and 500 tracks of 1000 track points (elevation) in 2 segments.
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
        f.write('<wpt lat="%.6f" lon="%.6f"><ele>%.1f</ele><name>Place %d</name>'
                '<sym>Flag</sym></wpt>\n'
                % (rng.uniform(-60, 70), rng.uniform(-179, 179), rng.uniform(0, 3000), i))
    for t in range(tracks):
        f.write('<trk><name>Track %d</name>\n' % t)
        lat, lon = rng.uniform(-60, 70), rng.uniform(-179, 179)
        for s in range(2):
            f.write('<trkseg>\n')
            for i in range(per_track // 2):
                lat += rng.uniform(-0.001, 0.001)
                lon += rng.uniform(-0.001, 0.001)
                f.write('<trkpt lat="%.6f" lon="%.6f"><ele>%.1f</ele></trkpt>\n'
                        % (lat, lon, rng.uniform(0, 3000)))
            f.write('</trkseg>\n')
        f.write('</trk>\n')
    f.write('</gpx>\n')
