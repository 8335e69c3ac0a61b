#!/usr/bin/env python3
"""Per-step figures of one import, for comparing two builds on a loaded
machine: for every step the console announces, its wall time, the CPU time
of the whole process (all threads), the CPU time of the pipeline's own
thread (the critical path: what the worker pool takes aside is not in it) and
the peak memory (VmHWM) reached by the end of the step.

    stage_times.py CONSOLE DATA_DIR

DATA_DIR is a folder made by make_points.py (points.csv, tobrin_config.xml,
the icons). The sheet is written to DATA_DIR/sheet, working files go to
DATA_DIR/tmp. Run two builds interleaved, several rounds, and compare CPU
rather than wall while the machine is loaded.
"""
import os
import re
import resource
import shutil
import subprocess
import sys
import time

STEP = re.compile(rb"\[Step (\d+)\] : ([a-z ]+)|(icons copied)|(packed to)")


def fresh(data):
    shutil.rmtree(os.path.join(data, "sheet"), ignore_errors=True)
    shutil.rmtree(os.path.join(data, "tmp"), ignore_errors=True)
    if os.path.exists(os.path.join(data, "sheet.mca")):
        os.remove(os.path.join(data, "sheet.mca"))
    os.makedirs(os.path.join(data, "sheet"))
    os.makedirs(os.path.join(data, "tmp"))
    shutil.copy(os.path.join(data, "tobrin_config.xml"), os.path.join(data, "sheet"))


def cpu_of(pid, tick):
    """(process CPU s, CPU s of the main thread), None once it has ended."""
    try:
        whole = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
        main = open("/proc/%d/task/%d/stat" % (pid, pid)).read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return ((int(whole[11]) + int(whole[12])) / tick, (int(main[11]) + int(main[12])) / tick)


def peak_of(pid):
    try:
        for line in open("/proc/%d/status" % pid):
            if line.startswith("VmHWM"):
                return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: stage_times.py CONSOLE DATA_DIR")
    console, data = sys.argv[1], sys.argv[2]
    fresh(data)
    env = dict(os.environ, TMPDIR=os.path.join(data, "tmp"))
    tick = os.sysconf("SC_CLK_TCK")
    start = time.time()
    run = subprocess.Popen([console, "sheet/tobrin_config.xml"], cwd=data, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, bufsize=0)
    seen, marks, peaks, last = b"", [], {}, (0.0, 0.0)
    while True:
        chunk = run.stdout.read(256)
        if not chunk:
            break
        seen += chunk
        current = marks[-1][0] if marks else "start"
        peaks[current] = max(peaks.get(current, 0.0), peak_of(run.pid))
        for m in STEP.finditer(seen[-300 - len(chunk):]):
            key = (m.group(1) + b" " + m.group(2)) if m.group(1) else (m.group(3) or m.group(4))
            key = key.decode()
            if all(k != key for k, _, _ in marks):
                last = cpu_of(run.pid, tick) or last
                marks.append((key, time.time() - start, last))
    run.wait()
    wall = time.time() - start
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    total = usage.ru_utime + usage.ru_stime
    # The main thread's time after the last mark is not known; the packing's
    # line is the last one, so only "Import finished" falls there.
    marks.append(("end", wall, (total, last[1])))
    for (key, at, cpu), (_, next_at, next_cpu) in zip(marks, marks[1:]):
        print("%-36s wall %6.2f  cpu %6.2f  main thread %6.2f  peak %5.1f MB" %
              (key[:36], next_at - at, next_cpu[0] - cpu[0], next_cpu[1] - cpu[1], peaks.get(key, 0.0)))
    print("total wall %.2f s, cpu %.2f s, peak %.1f MB, exit %d, load %s" %
          (wall, total, usage.ru_maxrss / 1024, run.returncode, open("/proc/loadavg").read().split()[0]))


if __name__ == "__main__":
    main()
