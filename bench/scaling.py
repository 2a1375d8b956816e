#!/usr/bin/env python3
"""The runs of scripts/bench: Tessel and NSIS side by side on the scaling
payloads, each tool run in turn, round by round, both pinned to the same
cores. scripts/bench builds the tools and brings up Wine (the tests' prefix,
one wineserver on those cores, a display, a desktop that stays up) before it
starts this; every figure lands in RESULTS/figures.json and bench/table.py
makes the table of it.

Per payload: build time, package size, install into an empty folder (also
against NSIS with its CRC check off, and against the streaming
inflate-and-write floor), re-install over the unchanged folder, uninstall
(against NSIS deleting its file list and against the common `RMDir /r`), and
the peak resident size of the Windows process (the Wine process's maximum
RSS, from wait4 through /usr/bin/time). Tessel runs with 1, 2 and 4
processors as Wine reports them, which sizes its pool of workers. The scale
rows install, uninstall and view 10,000 to 200,000 entries with Tessel alone,
for its memory.

A run is timed until the last process it started has ended, by blocking
waits: Wine starts a program's children detached, and this process, a
subreaper, inherits them when their parent ends (Tessel's del.bat under
cmd.exe, NSIS's uninstaller copy in the temp folder)."""
import argparse
import ctypes
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
WORKERS = (1, 2, 4)  # processors the Tessel runs are given
ONLINE = "/sys/devices/system/cpu/online"


def note(text):
    print("[bench] " + text, file=sys.stderr, flush=True)


def still_running(signum, frame):
    raise SystemExit("[bench] a run's processes still running after 120 s")


def cpu_list(text):
    """A taskset list ("10-14", "0,2,4-5") as the cores it names."""
    cores = []
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        cores += range(int(lo), int(hi or lo) + 1)
    return cores


class Bench:
    def __init__(self, a):
        self.a = a
        self.work = a.work
        self.drive = os.path.join(os.environ["WINEPREFIX"], "drive_c")
        self.pin = ["taskset", "-c", a.cores]
        self.cores = cpu_list(a.cores)
        self.figures = {"cores": a.cores, "runs": a.runs, "payloads": {}, "scale": []}
        with open(a.gen, "rb") as f:
            self.gen_id = hashlib.sha1(f.read()).hexdigest()
        if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise SystemExit("[bench] cannot become a subreaper: %s" % os.strerror(ctypes.get_errno()))
        signal.signal(signal.SIGALRM, still_running)
        self.set_up_processors()

    # --- processors ---------------------------------------------------------

    def set_up_processors(self):
        """How a Wine run is given N processors. A newer Wine takes
        WINE_CPU_TOPOLOGY; this one counts the host's online list, so each
        run also sees a list of N in a mount namespace of its own (its
        threads stay on the bench's cores). The peers see the host's own
        list the same way, so every run pays the same wrapper. cpu-count.exe
        tells what each run is really shown."""
        d = os.path.join(self.work, "online")
        os.makedirs(d, exist_ok=True)
        self.online = {}
        with open(ONLINE) as f:
            host = f.read()
        for n in (None,) + WORKERS:
            path = os.path.join(d, "host" if n is None else str(n))
            with open(path, "w") as f:
                f.write(host if n is None else "0-%d\n" % (n - 1) if n > 1 else "0\n")
            self.online[n] = path
        probe = subprocess.run(self.wrap(None) + ["true"], stdin=subprocess.DEVNULL, capture_output=True)
        if probe.returncode != 0:
            note("no mount namespace here (%s): the processor counts rest on WINE_CPU_TOPOLOGY alone"
                 % probe.stderr.decode(errors="replace").strip())
            self.online = None
        seen = {}
        for n in (None,) + WORKERS:
            out = subprocess.run(self.wrap(n) + self.pin + ["wine", self.a.cpu_count_exe], env=self.env(n),
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout
            self.reap()
            seen["host" if n is None else str(n)] = int(out.split()[0]) if out.split() else None
        note("processors Wine reports: %s" % seen)
        self.figures["processors_seen"] = seen

    def wrap(self, processors):
        if not self.online:
            return []
        return ["unshare", "-m", "sh", "-c", 'mount --bind "$0" %s && exec "$@"' % ONLINE, self.online[processors]]

    def env(self, processors):
        env = dict(os.environ)
        env.pop("WINE_CPU_TOPOLOGY", None)
        if processors:
            cores = [self.cores[i % len(self.cores)] for i in range(processors)]
            env["WINE_CPU_TOPOLOGY"] = "%d:%s" % (processors, ",".join(str(c) for c in cores))
        return env

    # --- running ------------------------------------------------------------

    def reap(self, seconds=120):
        """Blocks until every process the last run left behind has ended."""
        signal.alarm(seconds)
        try:
            while True:
                try:
                    os.waitpid(-1, 0)
                except ChildProcessError:
                    return
        finally:
            signal.alarm(0)

    def timed(self, command, cwd=None, memory=False, processors=None):
        """Seconds of one pinned run until the last process it started has
        ended, and the peak RSS in KiB of its own process. A Wine run is
        shown `processors` processors (None: the host's count)."""
        subprocess.run(["sync"], check=True)
        mem_file = os.path.join(self.work, "peak.txt")
        wine = command[0] == "wine"
        argv = ((self.wrap(processors) if wine else []) + self.pin +
                (["/usr/bin/time", "-f", "%M", "-o", mem_file] if memory else []) + command)
        start = time.perf_counter()
        rc = subprocess.run(argv, cwd=cwd, env=self.env(processors if wine else None), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        self.reap()
        seconds = time.perf_counter() - start
        # The installers' exit codes say little (each is checked by what it
        # leaves on disk); the host tools' say whether they worked.
        if rc != 0 and command[0] != "wine":
            raise SystemExit("[bench] failed (%d): %s" % (rc, " ".join(command)))
        peak = None
        if memory:
            with open(mem_file) as f:
                peak = int(f.read().split()[-1])
        return seconds, peak

    # --- payloads -----------------------------------------------------------

    def payload(self, name, gen_args):
        folder = os.path.join(self.work, "payloads", name)
        stamp = "%s %s %s" % (self.a.seed, self.gen_id, " ".join(gen_args))
        mark = folder + ".seed"
        if not os.path.isdir(folder) or not os.path.exists(mark) or open(mark).read() != stamp:
            note("making the %s payload" % name)
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            args = [a.replace("@", folder).replace("SEED", str(self.a.seed)) for a in gen_args]
            subprocess.run([self.a.gen] + args, check=True, stdout=subprocess.DEVNULL)
            with open(mark, "w") as f:
                f.write(stamp)
        files = []
        for top, dirs, names in os.walk(folder):
            dirs.sort()
            for n in sorted(names):
                files.append(os.path.relpath(os.path.join(top, n), folder))
        files.sort()
        return folder, files

    def manifests(self, name, folder, files):
        out = os.path.join(self.work, "out", name)
        os.makedirs(out, exist_ok=True)
        first = files[0].replace("/", "\\")
        second = files[-1].replace("/", "\\")
        toml = os.path.join(out, "tessel.toml")
        with open(toml, "w") as f:
            f.write('''output = "%s/tessel-setup.exe"
[window]
title = "Bench App 1.0"
[install]
folder = 'C:\\bench\\tessel-app\\'
app_name = "TesselBench"
check_crc = true
[files]
source = "%s"
[desktop]
name = "Bench Tessel manual"
target = '%s'
[group]
menu = "programs"
name = "Bench Tessel"
[[group.shortcut]]
name = "Manual"
target = '%s'
[[group.shortcut]]
name = "Guide"
target = '%s'
''' % (out, folder, first, first, second))
        # The same install: zlib, non-solid, CRC check, uninstall key, desktop
        # shortcut, a group of two, and an uninstaller that removes each of
        # them again, the install folder last. Two uninstallers: one deletes
        # the file list and its folders as Tessel's does; the other takes the
        # folder with the common `RMDir /r`.
        listed = ['  Delete "$INSTDIR\\%s"' % p.replace("/", "\\") for p in files]
        folders = set()
        for p in files:
            parts = p.split("/")[:-1]
            for i in range(1, len(parts) + 1):
                folders.add("\\".join(parts[:i]))
        listed += ['  RMDir "$INSTDIR\\%s"' % d for d in sorted(folders, reverse=True)]
        listed += ['  Delete "$INSTDIR\\uninstall.exe"', '  RMDir "$INSTDIR"']
        nsis = {}
        for label, tag, removal in (("nsis", "", listed), ("nsis_rmdir", "-rmdir", ['  RMDir /r "$INSTDIR"'])):
            key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NsisBench" + tag
            links = "Bench NSIS" + tag
            lines = [
                "SetCompressor zlib", "CRCCheck on", 'Name "Bench App 1.0"',
                'OutFile "%s/nsis%s-setup.exe"' % (out, tag), 'InstallDir "C:\\bench\\nsis%s-app"' % tag,
                "RequestExecutionLevel admin", "Page directory", "Page instfiles",
                'Section "Install"', '  SetOutPath "$INSTDIR"', '  File /r "%s/*.*"' % folder,
                '  WriteRegStr HKLM "%s" "DisplayName" "Bench App 1.0"' % key,
                '  WriteRegStr HKLM "%s" "UninstallString" \'"$INSTDIR\\uninstall.exe"\'' % key,
                '  CreateShortcut "$DESKTOP\\%s manual.lnk" "$INSTDIR\\%s"' % (links, first),
                '  CreateDirectory "$SMPROGRAMS\\%s"' % links,
                '  CreateShortcut "$SMPROGRAMS\\%s\\Manual.lnk" "$INSTDIR\\%s"' % (links, first),
                '  CreateShortcut "$SMPROGRAMS\\%s\\Guide.lnk" "$INSTDIR\\%s"' % (links, second),
                '  WriteUninstaller "$INSTDIR\\uninstall.exe"', "SectionEnd",
                'Section "Uninstall"', '  Delete "$DESKTOP\\%s manual.lnk"' % links,
                '  Delete "$SMPROGRAMS\\%s\\Manual.lnk"' % links, '  Delete "$SMPROGRAMS\\%s\\Guide.lnk"' % links,
                '  RMDir "$SMPROGRAMS\\%s"' % links, '  DeleteRegKey HKLM "%s"' % key] + removal + ["SectionEnd"]
            nsi = os.path.join(out, "bench%s.nsi" % tag)
            with open(nsi, "w") as f:
                f.write("\n".join(lines) + "\n")
            nsis[label] = (nsi, "nsis%s-setup.exe" % tag)
        return out, toml, nsis

    def nsis_build(self, nsi, exe, out, stamp):
        """makensis, or the package it made earlier from the same script,
        payload and makensis (a 1 GiB payload takes it two minutes). The
        seconds are those of the build that made it."""
        version = subprocess.run(["makensis", "-VERSION"], capture_output=True, text=True).stdout.strip()
        with open(nsi, "rb") as f:
            key = hashlib.sha1(f.read() + version.encode() + stamp.encode()).hexdigest()
        cache = os.path.join(self.work, "nsis-cache", key)
        if os.path.exists(os.path.join(cache, "seconds")):
            shutil.copy(os.path.join(cache, exe), out)
            with open(os.path.join(cache, "seconds")) as f:
                return float(f.read()), True
        seconds = self.timed(["makensis", "-V1", nsi])[0]
        os.makedirs(cache, exist_ok=True)
        shutil.copy(os.path.join(out, exe), cache)
        with open(os.path.join(cache, "seconds"), "w") as f:
            f.write("%.6f" % seconds)
        return seconds, False

    # --- one payload --------------------------------------------------------

    def run_payload(self, name, gen_args, runs):
        a = self.a
        folder, files = self.payload(name, gen_args)
        with open(folder + ".seed") as f:
            stamp = f.read()
        raw = sum(os.path.getsize(os.path.join(folder, p)) for p in files)
        out, toml, nsis = self.manifests(name, folder, files)
        fig = {"files": len(files), "raw_bytes": raw, "runs": runs, "times": {}, "peak_kib": {}}
        self.figures["payloads"][name] = fig
        t = fig["times"]

        def add(phase, label, seconds, peak=None):
            t.setdefault(phase, {}).setdefault(label, []).append(seconds)
            if peak is not None:
                fig["peak_kib"].setdefault(phase, {}).setdefault(label, []).append(peak)

        # One build of each: no goal rests on it, and a 1 GiB payload's
        # makensis takes two minutes.
        note("%s: %d files, %s bytes; tessel build and makensis" % (name, len(files), raw))
        add("build", "tessel", self.timed([a.cli, "build", toml, "--stub", a.stub])[0])
        seconds, fig["nsis_build_cached"] = self.nsis_build(*nsis["nsis"], out, stamp)
        add("build", "nsis", seconds)
        self.nsis_build(*nsis["nsis_rmdir"], out, stamp)
        fig["tessel_package"] = os.path.getsize(os.path.join(out, "tessel-setup.exe"))
        fig["nsis_package"] = os.path.getsize(os.path.join(out, nsis["nsis"][1]))

        inspect = json.loads(subprocess.run([a.cli, "inspect", "--json", os.path.join(out, "tessel-setup.exe")],
                                            check=True, capture_output=True, text=True).stdout)
        pkg = os.path.join(self.drive, "bench-pkg")
        shutil.rmtree(pkg, ignore_errors=True)
        os.makedirs(pkg)
        with open(os.path.join(pkg, "index.txt"), "w", newline="") as f:
            for e in inspect["files"]:
                f.write("%d %d %s\r\n" % (e["offset"], e["block_length"], e["path"].replace("/", "\\")))
        for exe in ("tessel-setup.exe", nsis["nsis"][1], nsis["nsis_rmdir"][1]):
            shutil.copy(os.path.join(out, exe), pkg)
        shutil.copy(a.limit_exe, pkg)

        bench = os.path.join(self.drive, "bench")
        os.makedirs(bench, exist_ok=True)
        l_dir = os.path.join(bench, "limit")
        l_install = ["wine", "inflate-limit-win32.exe", "C:\\bench-pkg\\tessel-setup.exe",
                     "C:\\bench-pkg\\index.txt", "C:\\bench\\limit"]
        # label: install folder, install command, processors, uninstall command
        tools = {}
        for n in WORKERS:
            tools["tessel%d" % n] = ("tessel-app", ["wine", "tessel-setup.exe", "/a"], n, "/u")
        for label, (_, exe) in nsis.items():
            tools[label] = (exe.replace("-setup.exe", "-app"), ["wine", exe, "/S"], None, "/S")

        def where(label):
            return os.path.join(bench, tools[label][0])

        def clean(d):
            shutil.rmtree(d, ignore_errors=True)

        def install(label, memory=False, ncrc=False):
            _, cmd, processors, _ = tools[label]
            return self.timed(cmd + (["/NCRC"] if ncrc else []), cwd=pkg, memory=memory, processors=processors)

        def floor():
            clean(l_dir)
            os.makedirs(l_dir)
            return self.timed(l_install, cwd=pkg, memory=True)

        def uninstall(label):
            d, _, processors, switch = tools[label]
            seconds, peak = self.timed(["wine", "C:\\bench\\%s\\uninstall.exe" % d, switch],
                                       memory=label.startswith("tessel"), processors=processors)
            left = os.listdir(where(label)) if os.path.isdir(where(label)) else []
            if left:
                raise SystemExit("[bench] the %s uninstall left %s" % (label, left[:5]))
            return seconds, peak

        def installed(label):
            if not os.path.exists(os.path.join(where(label), "uninstall.exe")):
                install(label)

        def same_tree(d, with_uninstaller=True):
            got = []
            for top, dirs, names in os.walk(d):
                for n in names:
                    got.append(os.path.relpath(os.path.join(top, n), d))
            want = set(files) | ({"uninstall.exe"} if with_uninstaller else set())
            if set(got) != want:
                raise SystemExit("[bench] %s: %d files, expected %d" % (d, len(got), len(want)))
            for p in (files[0], files[-1]):
                with open(os.path.join(d, p), "rb") as x, open(os.path.join(folder, p), "rb") as y:
                    if x.read() != y.read():
                        raise SystemExit("[bench] %s differs in %s" % (d, p))

        note("%s: Wine warm-up and checks" % name)
        for label in ("tessel4", "nsis", "nsis_rmdir"):
            clean(where(label))
            install(label)
            same_tree(where(label))
            uninstall(label)
        floor()
        same_tree(l_dir, with_uninstaller=False)

        def turned(labels, r):
            k = r % len(labels)
            return labels[k:] + labels[:k]

        tessels = ["tessel%d" % n for n in WORKERS]
        note("%s: Wine install, re-install, uninstall, %d rounds on cores %s" % (name, runs, a.cores))
        for r in range(runs):
            for label in turned(tessels + ["nsis", "nsis_ncrc", "floor"], r):
                if label == "floor":
                    add("install", label, *floor())
                    continue
                tool = "nsis" if label == "nsis_ncrc" else label
                clean(where(tool))
                add("install", label, *install(tool, memory=True, ncrc=label == "nsis_ncrc"))
            for label in turned(tessels + ["nsis"], r):
                installed(label)
                add("reinstall", label, *install(label, memory=True))
            for label in turned(tessels + ["nsis", "nsis_rmdir"], r):
                installed(label)
                add("uninstall", label, *uninstall(label))
        for d in [where(label) for label in tools] + [l_dir, pkg]:
            clean(d)

    # --- scale: Tessel's memory from 10,000 to 200,000 entries ---------------

    def run_scale(self, count):
        a = self.a
        name = "entries-%d" % count
        folder, files = self.payload(name, ["many", "@", str(count), "SEED", "100", "400"])
        out = os.path.join(self.work, "out", name)
        os.makedirs(out, exist_ok=True)
        toml = os.path.join(out, "tessel.toml")
        with open(toml, "w") as f:
            f.write('output = "%s/tessel-setup.exe"\n[window]\ntitle = "Bench Scale"\n[install]\n'
                    "folder = 'C:\\bench\\scale\\'\napp_name = \"TesselScale\"\n[files]\nsource = \"%s\"\n"
                    % (out, folder))
        subprocess.run([a.cli, "build", toml, "--stub", a.stub], check=True, stdout=subprocess.DEVNULL)
        pkg = os.path.join(self.drive, "bench-pkg")
        shutil.rmtree(pkg, ignore_errors=True)
        os.makedirs(pkg)
        shutil.copy(os.path.join(out, "tessel-setup.exe"), pkg)
        target = os.path.join(self.drive, "bench", "scale")
        shutil.rmtree(target, ignore_errors=True)
        note("%s: install, uninstall and viewer of %d entries" % (name, count))
        row = {"entries": count}
        row["install_s"], row["install_kib"] = self.timed(["wine", "tessel-setup.exe", "/a"], cwd=pkg, memory=True,
                                                          processors=WORKERS[-1])
        row["uninstaller_written"] = os.path.exists(os.path.join(target, "uninstall.exe"))
        row["viewer_kib"] = self.viewer_peak(pkg)
        if row["uninstaller_written"]:
            row["uninstall_s"], row["uninstall_kib"] = self.timed(
                ["wine", "C:\\bench\\scale\\uninstall.exe", "/u"], memory=True, processors=WORKERS[-1])
        self.figures["scale"].append(row)
        shutil.rmtree(target, ignore_errors=True)
        shutil.rmtree(pkg, ignore_errors=True)

    def viewer_peak(self, pkg):
        """The viewer waits for the user: its peak once it has listed every
        entry (the resident size stops growing), read from /proc, then ended."""
        p = subprocess.Popen(self.wrap(WORKERS[-1]) + self.pin + ["wine", "tessel-setup.exe", "/v"], cwd=pkg,
                             env=self.env(WORKERS[-1]), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        peak, last, still = 0, -1, 0
        try:
            for _ in range(1200):
                time.sleep(0.1)
                kids = self.process_tree(p.pid)
                peak = max([peak] + [self.vm_hwm(k) for k in kids])
                still = still + 1 if peak == last else 0
                last = peak
                if still >= 20:
                    break
        finally:
            for k in self.process_tree(p.pid):
                try:
                    os.kill(k, 9)
                except OSError:
                    pass
            p.wait()
            self.reap()
        return peak

    @staticmethod
    def process_tree(pid):
        tree = [pid]
        for q in tree:
            try:
                with open("/proc/%d/task/%d/children" % (q, q)) as f:
                    tree += [int(x) for x in f.read().split()]
            except OSError:
                pass
        return tree

    @staticmethod
    def vm_hwm(pid):
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0


def main():
    ap = argparse.ArgumentParser()
    for name in ("work", "cli", "stub", "gen", "limit-exe", "cores", "results"):
        ap.add_argument("--" + name, required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--runs-for", default="", help="rounds of some payloads: many=3,big=3")
    ap.add_argument("--cpu-count-exe", required=True)
    ap.add_argument("--seed", default="20240611")
    ap.add_argument("--quick", action="store_true", help="no 1 GiB payload, no scale rows")
    ap.add_argument("--payloads", default="", help="comma-separated subset")
    ap.add_argument("--scale", default="10000,100000,200000", help="entries of the scale rows")
    a = ap.parse_args()
    b = Bench(a)
    payloads = [("bench", ["tree", "@", "SEED"]), ("many", ["many", "@", "10000", "SEED"]),
                ("deep", ["deep", "@", "SEED"]), ("big", ["single", "@/big.txt", "1024", "SEED"]),
                ("tiny", ["many", "@", "2", "SEED"])]
    only = [p for p in a.payloads.split(",") if p]
    runs_for = dict((k, int(v)) for k, v in (p.split("=") for p in a.runs_for.split(",") if p))
    for name, gen_args in payloads:
        if only and name not in only:
            continue
        if name == "big":
            if a.quick:
                continue
            free = shutil.disk_usage(a.work).free
            if free < 8 << 30:
                raise SystemExit("[bench] %d GiB free: the 1 GiB payload needs about 8" % (free >> 30))
        b.run_payload(name, gen_args, runs_for.get(name, a.runs))
    if not a.quick and (not only or "scale" in only):
        for count in (int(c) for c in a.scale.split(",") if c):
            b.run_scale(count)
    os.makedirs(a.results, exist_ok=True)
    with open(os.path.join(a.results, "figures.json"), "w") as f:
        json.dump(b.figures, f, indent=1)


if __name__ == "__main__":
    main()
