#!/usr/bin/env python3
"""Where a Windows program's peak resident size goes under Wine.

Runs one program as scripts/bench runs it (pinned with taskset, shown N
processors through an online-CPU list bound over in a mount namespace of its
own, its peak from wait4 through /usr/bin/time) and reads /proc/PID/smaps of
the Windows process as often as it can. The sample with the largest total is
split by mapping into kinds:

  window surfaces   the X11 driver's shared images, one per shown top-level window
  thread stacks     each thread's stack and Wine's own stack beside it (one view
                    of 2 to 3 MiB per thread; neighbouring ones may be one
                    mapping, so mappings are not threads)
  Windows memory    every other private mapping below 0x7f000000: heaps, tables
  Unix memory       the rest of the private mappings (glibc's heap, the loader's)
  PE modules        the program and the DLLs, by name
  Unix libraries    the .so files Wine runs on
  other files       fonts, code page tables, the theme file, locale files

  memory_split.py [--processors N] [--cores LIST] [--phase all|threads|one]
                  [--top K] [--json FILE] -- wine PROGRAM ARGS...

The caller sets up Wine (WINEPREFIX, DISPLAY, a running wineserver) and the
working folder; the program runs with the caller's folder. --phase picks the
largest sample among all, among those with more than one thread, or among
those with one. Figures in KiB."""
import argparse
import collections
import json
import os
import re
import subprocess
import sys
import tempfile
import time

ONLINE = "/sys/devices/system/cpu/online"
HEADER = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$")


def kind_of(start, size_kib, path):
    name = os.path.basename(path.split(" (deleted)")[0])
    if "SYSV" in path:
        return "window surfaces", "shared images"
    if not path or path.startswith("["):
        if path == "[heap]" or start >= 0x7F000000:
            return "Unix memory", path or "anonymous"
        if size_kib >= 2000:
            return "thread stacks", "stacks"
        return "Windows memory", "heaps and tables"
    if name.lower().endswith((".dll", ".exe", ".drv")):
        return "PE modules", name
    if ".so" in name:
        return "Unix libraries", name
    return "other files", name


def split(smaps):
    kinds = collections.Counter()
    items = collections.Counter()
    current = None
    for line in smaps.splitlines():
        m = HEADER.match(line)
        if m:
            start, end = int(m.group(1), 16), int(m.group(2), 16)
            current = kind_of(start, (end - start) // 1024, m.group(4).strip())
            continue
        if line.startswith("Rss:") and current:
            kib = int(line.split()[1])
            kinds[current[0]] += kib
            items[current] += kib
    return kinds, items


def threads_of(pid):
    try:
        with open("/proc/%s/status" % pid) as f:
            return int(re.search(r"Threads:\s+(\d+)", f.read()).group(1))
    except (OSError, AttributeError):
        return 0


def find(name):
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open("/proc/%s/cmdline" % d, "rb") as f:
                    argv0 = f.read().split(b"\0")[0]
            except OSError:
                continue
            if argv0.lower().endswith(name.lower().encode()):
                return d
    return None


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--processors", type=int, default=0, help="processors Wine reports (0: the host's)")
    p.add_argument("--cores", default="0-%d" % (os.cpu_count() - 1))
    p.add_argument("--phase", choices=("all", "threads", "one"), default="all")
    p.add_argument("--top", type=int, default=12, help="items listed beside the kinds")
    p.add_argument("--json", help="also write the figures here")
    p.add_argument("command", nargs=argparse.REMAINDER)
    a = p.parse_args()
    command = a.command[1:] if a.command[:1] == ["--"] else a.command
    if len(command) < 2 or command[0] != "wine":
        p.error("the command is wine PROGRAM ARGS...")
    work = tempfile.mkdtemp()
    peak_file = os.path.join(work, "peak")
    wrap = []
    if a.processors:
        online = os.path.join(work, "online")
        with open(online, "w") as f:
            f.write("0\n" if a.processors == 1 else "0-%d\n" % (a.processors - 1))
        wrap = ["unshare", "-m", "sh", "-c", 'mount --bind "$0" %s && exec "$@"' % ONLINE, online]
    env = dict(os.environ)
    env.pop("WINE_CPU_TOPOLOGY", None)
    argv = wrap + ["taskset", "-c", a.cores, "/usr/bin/time", "-f", "%M", "-o", peak_file] + command
    run = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    program = os.path.basename(command[1].replace("\\", "/"))
    pid, best, samples = None, None, 0
    while run.poll() is None:
        pid = pid or find(program)
        if not pid:
            time.sleep(0.001)
            continue
        try:
            with open("/proc/%s/smaps" % pid) as f:
                smaps = f.read()
        except OSError:
            continue
        kinds, items = split(smaps)
        threads = threads_of(pid)
        samples += 1
        if a.phase == "threads" and threads < 2 or a.phase == "one" and threads != 1:
            continue
        total = sum(kinds.values())
        if not best or total >= best[0]:
            best = (total, kinds, items, threads)
    with open(peak_file) as f:
        peak = int(f.read().split()[-1])
    os.unlink(peak_file)
    if a.processors:
        os.unlink(online)
    os.rmdir(work)
    if not best:
        sys.exit("no sample of %s was taken (%d read)" % (program, samples))
    total, kinds, items, threads = best
    print("peak (wait4): %d KiB; largest sample: %d KiB, %d threads, %d samples" %
          (peak, total, threads, samples))
    for kind, kib in kinds.most_common():
        print("  %-16s %7d" % (kind, kib))
    print("largest items:")
    for (kind, name), kib in items.most_common(a.top):
        print("  %-16s %-32s %7d" % (kind, name, kib))
    if a.json:
        with open(a.json, "w") as f:
            json.dump({"peak_kib": peak, "sample_kib": total, "threads": threads, "kinds": dict(kinds),
                       "items": {"%s: %s" % k: v for k, v in items.items()}}, f, indent=1)


if __name__ == "__main__":
    main()
