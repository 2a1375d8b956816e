#!/usr/bin/env python3
"""The one table of scripts/bench: every figure for Tessel and its peer, the
ratio and the goal. Reads the hyperfine exports (PHASE.ROUND.json) and
figures.txt that scripts/bench leaves in its results folder."""
import argparse
import datetime
import glob
import json
import os
import statistics
import sys


def load(results):
    times = {}  # (phase, label) -> [seconds]
    for path in sorted(glob.glob(os.path.join(results, "*.json"))):
        phase = os.path.basename(path).split(".")[0]
        with open(path) as f:
            for r in json.load(f)["results"]:
                times.setdefault((phase, r["command"]), []).extend(r["times"])
    figures = {}
    with open(os.path.join(results, "figures.txt")) as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            if key:
                figures[key] = float(value)
    return times, figures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("results")
    ap.add_argument("--runs", type=int, required=True)
    ap.add_argument("--cores", type=int, required=True)
    ap.add_argument("--write", help="also write this Markdown file")
    a = ap.parse_args()
    times, fig = load(a.results)

    def med(phase, label):
        t = times.get((phase, label))
        return statistics.median(t) if t else None

    rows = []

    def row(name, tessel, peer, peer_name, unit, goal=None, better="lower"):
        ratio = tessel / peer if tessel is not None and peer else None
        status = ""
        if goal is not None and ratio is not None:
            ok = ratio <= goal if better == "lower" else ratio >= goal
            status = "met" if ok else "MISSED"
        rows.append((name, fmt(tessel, unit), fmt(peer, unit), peer_name,
                     "" if ratio is None else "%.3f" % ratio,
                     "" if goal is None else ("<= %.2f" if better == "lower" else ">= %.2f") % goal,
                     status))

    def fmt(v, unit):
        if v is None:
            return "-"
        if unit == "B":
            return "{:,}".format(int(v))
        if unit == "MiB":
            return "%.1f MiB" % v
        return "%.3f s" % v

    row("stub size", fig.get("tessel_stub"), fig.get("nsis_stub"), "NSIS", "B", 0.6)
    row("package size", fig.get("tessel_package"), fig.get("nsis_package"), "NSIS", "B", 0.97)
    row("build (tessel build / makensis)", med("build", "tessel"), med("build", "nsis"), "NSIS", "s", 0.25)
    row("Wine: silent install, empty folder", med("install", "tessel"), med("install", "nsis"), "NSIS", "s", 0.8)
    row("Wine: install against inflate-and-write floor", med("install", "tessel"), med("install", "limit"),
        "floor", "s", 1.5)
    row("Wine: NSIS install against the floor", med("install", "nsis"), med("install", "limit"), "floor", "s")
    row("Wine: re-install over unchanged folder", med("reinstall", "tessel"), med("reinstall", "nsis"), "NSIS",
        "s", 0.5)
    row("Wine: silent uninstall", med("uninstall", "tessel"), med("uninstall", "nsis"), "NSIS", "s", 1.0)
    row("native: tessel simulate /a against the floor", med("native", "tessel"), med("native", "limit"),
        "floor", "s")
    p50, p500 = fig.get("peak_kib_50"), fig.get("peak_kib_500")
    if p50 is not None and p500 is not None:
        row("native: peak memory, 500 MB file against 50 MB", p500 / 1024, p50 / 1024, "50 MB", "MiB")
        diff = (p500 - p50) / 1024
        rows.append(("native: peak memory difference", "%.1f MiB" % diff, "", "", "", "<= 2 MB",
                     "met" if abs(diff) * 1048576 <= 2e6 else "MISSED"))

    head = ("figure", "Tessel", "peer", "peer is", "ratio", "goal", "")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]

    def line(r):
        return "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"

    table = [line(head), "|" + "|".join("-" * (w + 2) for w in widths) + "|"] + [line(r) for r in rows]
    raw = fig.get("raw_bytes")
    intro = ("Payload: {:,} bytes raw (seeded generator, bench/payload.cpp). "
             "Times are medians of {} runs per tool, alternated run by run.").format(int(raw or 0), a.runs)
    print(intro)
    print("\n".join(table))
    if a.write:
        stamp = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
        with open(a.write, "w") as f:
            f.write("# Benchmark results\n\n")
            f.write("Latest run of `scripts/bench`: %s, on %d cores.\n\n" % (stamp, a.cores))
            f.write(intro + "\n\n")
            f.write("\n".join(table) + "\n")
        print("written to %s" % a.write, file=sys.stderr)


if __name__ == "__main__":
    main()
