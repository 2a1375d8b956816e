#!/usr/bin/env python3
"""The tables of scripts/bench, from the figures.json that bench/scaling.py
leaves: per payload and figure the medians of both tools and the pair-by-pair
ratio (round r of Tessel over round r of the peer) as median, min and max,
with the goal; then Tessel's memory from 10,000 to 200,000 entries. A goal is
judged on the run with 4 processors, the most the pool of workers takes; the
runs with 1 and 2 show how it scales."""
import argparse
import datetime
import json
import os
import statistics
import sys

# Install against NSIS "/S" (none for the 1 GiB file), uninstall against its
# `RMDir /r` (the 1 GiB file must be read for its CRC), peak memory, the
# marginal cost per MB against the floor, and the growth of the installer's
# peak from 10,000 to 200,000 entries.
INSTALL_GOALS = {"bench": 0.5, "many": 0.6, "deep": 0.6, "tiny": 1.0}
UNINSTALL_GOALS = {"big": 1.0}
UNINSTALL_GOAL = 0.7
PEAK_GOAL = 1.5
MARGINAL_GOAL = 1.0
FLAT_GOAL_MIB = 2.0
PROCESSORS = (1, 2, 4)
MAIN = "tessel4"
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

        def by_processors(phase, figure, peer, peer_name, goal=None):
            for n in PROCESSORS:
                x = pair(phase, "tessel%d" % n, peer)
                row(label, "%s, %d processor%s" % (figure, n, "" if n == 1 else "s"), x[0], x[1], peer_name,
                    fmt_s, x[2], goal if "tessel%d" % n == MAIN else None)

        b = pair("build", "tessel", "nsis")
        row(label, "build (tessel build / makensis%s)" % (", made earlier" if p.get("nsis_build_cached") else ""),
            b[0], b[1], "NSIS", fmt_s, b[2])
        row(label, "package size", p["tessel_package"], p["nsis_package"], "NSIS", lambda v: "{:,}".format(v))
        by_processors("install", "install, empty folder", "nsis", "NSIS", INSTALL_GOALS.get(name))
        c = pair("install", MAIN, "nsis_ncrc")
        row(label, "install, NSIS with /NCRC (like for like)", c[0], c[1], "NSIS /NCRC", fmt_s, c[2])
        fl = pair("install", MAIN, "floor")
        row(label, "install against the streaming floor", fl[0], fl[1], "floor", fmt_s, fl[2])
        marginal[name] = (fl[0], fl[1])
        by_processors("reinstall", "re-install over the unchanged folder", "nsis", "NSIS")
        by_processors("uninstall", "uninstall", "nsis_rmdir", "NSIS RMDir /r", UNINSTALL_GOALS.get(name, UNINSTALL_GOAL))
        u = pair("uninstall", MAIN, "nsis")
        row(label, "uninstall, NSIS deleting its file list", u[0], u[1], "NSIS list", fmt_s, u[2])
        ti, ni = pk.get("install", {}).get(MAIN), pk.get("install", {}).get("nsis")
        if ti and ni:
            row(label, "peak memory of the installer", statistics.median(ti), statistics.median(ni), "NSIS",
                fmt_mib, ratios(ti, ni), PEAK_GOAL)
    # Marginal cost per byte: the largest payload's time over the tiny one's,
    # Tessel's against the floor's.
    big = "big" if "big" in marginal else "bench" if "bench" in marginal else None
    if big and "tiny" in marginal and None not in marginal[big] + marginal["tiny"]:
        dt = marginal[big][0] - marginal["tiny"][0]
        df = marginal[big][1] - marginal["tiny"][1]
        bytes_ = fig["payloads"][big]["raw_bytes"] - fig["payloads"]["tiny"]["raw_bytes"]
        rows.append(("%s over %s" % (NAMES[big], NAMES["tiny"]), "marginal install cost per MB",
                     "%.2f ms" % (dt / bytes_ * 1e9), "%.2f ms" % (df / bytes_ * 1e9), "floor",
                     "%.2f" % (dt / df) if df else "", "", "<= %.2f" % MARGINAL_GOAL,
                     ("met" if df and dt / df <= MARGINAL_GOAL else "MISSED")))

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

    runs = sorted(set(p.get("runs", fig["runs"]) for p in fig["payloads"].values()))
    rounds = " or ".join(str(r) for r in runs) if runs else str(fig["runs"])
    seen = fig.get("processors_seen", {})
    intro = ("Ratios are Tessel / peer, round by round (%s rounds, each tool in turn, the order turned "
             "every round; %s), as median and min / max; Tessel and peer columns are medians. Both tools ran "
             "pinned to cores %s (taskset; the wineserver too), and so did each build (one of each). Each "
             "run is timed until the last process it started has ended. Tessel ran with 1, 2 and 4 "
             "processors as Wine reports them (it reported %s; the host's own count, which the peers saw: %s); "
             "goals are judged on the 4-processor run."
             % (rounds, ", ".join("%s: %d" % (NAMES.get(k, k), p["runs"]) for k, p in fig["payloads"].items()),
                fig["cores"], ", ".join("%s" % seen.get(str(n)) for n in PROCESSORS), seen.get("host")))
    flat = None
    peaks = dict((r["entries"], r.get("install_kib")) for r in fig.get("scale", []))
    if peaks.get(10000) and peaks.get(200000):
        grow = (peaks[200000] - peaks[10000]) / 1024.0
        flat = ("Installer's peak from 10,000 to 200,000 entries: %+.1f MiB (goal: within %.1f MiB): %s."
                % (grow, FLAT_GOAL_MIB, "met" if abs(grow) <= FLAT_GOAL_MIB else "MISSED"))
        scale += ["", flat]
    print(intro)
    print("\n".join(table))
    if scale:
        print()
        print("\n".join(scale))
    if a.write:
        stamp = datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M UTC")
        # The notes written by hand under the tables stay.
        notes = ""
        if os.path.exists(a.write):
            with open(a.write) as f:
                old = f.read()
            at = old.find("\n## ")
            notes = old[at:] if at >= 0 else ""
        with open(a.write, "w") as f:
            f.write("# Benchmark results\n\n")
            f.write("Latest run of `scripts/bench`: %s.%s\n\n" % (stamp, (" " + a.note) if a.note else ""))
            f.write(intro + "\n\n")
            f.write("\n".join(table) + "\n")
            if scale:
                f.write("\nTessel alone, one run each, from 10,000 to 200,000 entries (files of 100 to 400 "
                        "bytes): the peak resident size of the Windows process.\n\n")
                f.write("\n".join(scale) + "\n")
            f.write(notes)
        print("written to %s" % a.write, file=sys.stderr)


if __name__ == "__main__":
    main()
