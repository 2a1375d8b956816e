#!/usr/bin/env python3
"""The tables of scripts/bench, from the figures.json that bench/scaling.py
leaves: per payload and figure the medians of both tools and the pair-by-pair
ratio (round r of Tessel over round r of the peer) as median, min and max,
with the goal; then Tessel's memory from 10,000 to 200,000 entries."""
import argparse
import datetime
import json
import os
import statistics
import sys

GOALS = {"install": 0.7, "reinstall": 0.5, "uninstall": 0.8, "peak": 1.5}
NAMES = {"bench": "the bench payload", "many": "small files", "deep": "20-level folders", "big": "one big file",
         "tiny": "a tiny package"}


def fmt_s(v):
    return "-" if v is None else "%.3f s" % v


def fmt_mib(kib):
    return "-" if kib is None else "%.1f MiB" % (kib / 1024.0)


def ratios(a, b):
    return [x / y for x, y in zip(a, b) if y]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("results")
    ap.add_argument("--write", help="also write this Markdown file")
    ap.add_argument("--note", default="", help="a line under the heading")
    a = ap.parse_args()
    with open(os.path.join(a.results, "figures.json")) as f:
        fig = json.load(f)

    rows = []

    def row(payload, figure, tessel, peer, peer_name, fmt, rs=None, goal=None):
        med = statistics.median(rs) if rs else (tessel / peer if tessel is not None and peer else None)
        status = ""
        if goal is not None and med is not None:
            status = "met" if med <= goal else "MISSED"
        rows.append((payload, figure, fmt(tessel), fmt(peer), peer_name,
                     "" if med is None else "%.2f" % med,
                     "%.2f / %.2f" % (min(rs), max(rs)) if rs else "",
                     "" if goal is None else "<= %.2f" % goal, status))

    marginal = {}
    for name, p in fig["payloads"].items():
        t, pk = p["times"], p["peak_kib"]
        label = "%s (%s files, %s MB)" % (NAMES.get(name, name), "{:,}".format(p["files"]),
                                          "{:,.1f}".format(p["raw_bytes"] / 1e6))

        def pair(phase, x, y):
            xs, ys = t.get(phase, {}).get(x), t.get(phase, {}).get(y)
            if not xs or not ys:
                return None, None, None
            return statistics.median(xs), statistics.median(ys), ratios(xs, ys)

        b = pair("build", "tessel", "nsis")
        row(label, "build (tessel build / makensis)", b[0], b[1], "NSIS", fmt_s, b[2])
        row(label, "package size", p["tessel_package"], p["nsis_package"], "NSIS", lambda v: "{:,}".format(v))
        i = pair("install", "tessel", "nsis")
        row(label, "install, empty folder", i[0], i[1], "NSIS", fmt_s, i[2], GOALS["install"])
        c = pair("install", "tessel", "nsis_ncrc")
        row(label, "install, NSIS with /NCRC (like for like)", c[0], c[1], "NSIS /NCRC", fmt_s, c[2])
        fl = pair("install", "tessel", "floor")
        row(label, "install against the streaming floor", fl[0], fl[1], "floor", fmt_s, fl[2])
        marginal[name] = (fl[0], fl[1])
        r = pair("reinstall", "tessel", "nsis")
        row(label, "re-install over the unchanged folder", r[0], r[1], "NSIS", fmt_s, r[2], GOALS["reinstall"])
        u = pair("uninstall", "tessel", "nsis")
        row(label, "uninstall", u[0], u[1], "NSIS", fmt_s, u[2], GOALS["uninstall"])
        ti, ni = pk.get("install", {}).get("tessel"), pk.get("install", {}).get("nsis")
        if ti and ni:
            row(label, "peak memory of the installer", statistics.median(ti), statistics.median(ni), "NSIS",
                fmt_mib, ratios(ti, ni), GOALS["peak"])
    # Marginal cost per byte: the largest payload's time over the tiny one's,
    # Tessel's against the floor's.
    big = "big" if "big" in marginal else "bench" if "bench" in marginal else None
    if big and "tiny" in marginal and None not in marginal[big] + marginal["tiny"]:
        dt = marginal[big][0] - marginal["tiny"][0]
        df = marginal[big][1] - marginal["tiny"][1]
        bytes_ = fig["payloads"][big]["raw_bytes"] - fig["payloads"]["tiny"]["raw_bytes"]
        rows.append(("%s over %s" % (NAMES[big], NAMES["tiny"]), "marginal install cost per MB",
                     "%.2f ms" % (dt / bytes_ * 1e9), "%.2f ms" % (df / bytes_ * 1e9), "floor",
                     "%.2f" % (dt / df) if df else "", "", "<= 1.10",
                     ("met" if df and dt / df <= 1.1 else "MISSED")))

    head = ("payload", "figure", "Tessel", "peer", "peer is", "ratio", "min / max", "goal", "")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]

    def line(r):
        return "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"

    table = [line(head), "|" + "|".join("-" * (w + 2) for w in widths) + "|"] + [line(r) for r in rows]

    scale = []
    if fig.get("scale"):
        scale = ["| entries | install | peak, installer | uninstall.exe written | peak, uninstaller | "
                 "peak, viewer |", "|---|---|---|---|---|---|"]
        for s in fig["scale"]:
            scale.append("| {:,} | {} | {} | {} | {} | {} |".format(
                s["entries"], fmt_s(s.get("install_s")), fmt_mib(s.get("install_kib")),
                "yes" if s.get("uninstaller_written") else "NO", fmt_mib(s.get("uninstall_kib")),
                fmt_mib(s.get("viewer_kib"))))

    intro = ("Ratios are Tessel / peer, round by round (%d rounds, each tool in turn, the order turned "
             "every round), as median and min / max; Tessel and peer columns are medians. Both tools ran "
             "pinned to cores %s (taskset; the wineserver too), and so did each build." % (fig["runs"], fig["cores"]))
    print(intro)
    print("\n".join(table))
    if scale:
        print()
        print("\n".join(scale))
    if a.write:
        stamp = datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M UTC")
        with open(a.write, "w") as f:
            f.write("# Benchmark results\n\n")
            f.write("Latest run of `scripts/bench`: %s.%s\n\n" % (stamp, (" " + a.note) if a.note else ""))
            f.write(intro + "\n\n")
            f.write("\n".join(table) + "\n")
            if scale:
                f.write("\nTessel alone, one run each, from 10,000 to 200,000 entries (files of 100 to 400 "
                        "bytes): the peak resident size of the Windows process.\n\n")
                f.write("\n".join(scale) + "\n")
        print("written to %s" % a.write, file=sys.stderr)


if __name__ == "__main__":
    main()
