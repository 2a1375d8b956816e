#!/usr/bin/env python3
"""The runs of scripts/bench: Tessel and NSIS side by side on the scaling
payloads, each tool run in turn, round by round, both pinned to the same
cores. scripts/bench builds the tools and brings up Wine (the tests' prefix,
one wineserver on those cores, a display, a desktop that stays up) before it
starts this; every figure lands in RESULTS/figures.json and bench/table.py
makes the table of it.

Per payload: build time, package size, install into an empty folder (also
against NSIS with its CRC check off, and against the streaming
inflate-and-write floor), re-install over the unchanged folder, uninstall, and
the peak resident size of the Windows process (the Wine process's maximum
RSS, from wait4 through /usr/bin/time). The scale rows install, uninstall and
view 10,000 to 200,000 entries with Tessel alone, for its memory."""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import time


def note(text):
    print("[bench] " + text, file=sys.stderr, flush=True)


class Bench:
    def __init__(self, a):
        self.a = a
        self.work = a.work
        self.drive = os.path.join(os.environ["WINEPREFIX"], "drive_c")
        self.pin = ["taskset", "-c", a.cores]
        self.figures = {"cores": a.cores, "runs": a.runs, "payloads": {}, "scale": []}
        with open(a.gen, "rb") as f:
            self.gen_id = hashlib.sha1(f.read()).hexdigest()

    # --- running ------------------------------------------------------------

    def timed(self, command, cwd=None, memory=False):
        """Seconds of one pinned run, and the peak RSS in KiB of its process."""
        subprocess.run(["sync"], check=True)
        mem_file = os.path.join(self.work, "peak.txt")
        argv = self.pin + (["/usr/bin/time", "-f", "%M", "-o", mem_file] if memory else []) + command
        start = time.perf_counter()
        rc = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode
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

    def wait_gone(self, paths, seconds=120):
        end = time.time() + seconds
        while any(os.path.exists(p) for p in paths):
            if time.time() > end:
                raise SystemExit("[bench] still there: %s" % paths)
            time.sleep(0.005)

    def wait_process_gone(self, marker, seconds=120):
        """Until no process of this Wine prefix has `marker` in its command line."""
        prefix = ("WINEPREFIX=" + os.environ["WINEPREFIX"]).encode()
        end = time.time() + seconds
        while True:
            running = False
            for pid in os.listdir("/proc"):
                try:
                    with open("/proc/%s/cmdline" % pid, "rb") as f:
                        if marker not in f.read():
                            continue
                    with open("/proc/%s/environ" % pid, "rb") as f:
                        running = running or prefix in f.read().split(b"\0")
                except (OSError, ValueError):
                    continue
            if not running:
                return
            if time.time() > end:
                raise SystemExit("[bench] still running: %s" % marker.decode())
            time.sleep(0.005)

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
        # them again; the install folder goes last, so "folder gone" is the
        # end of the uninstall.
        key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NsisBench"
        lines = [
            "SetCompressor zlib", "CRCCheck on", 'Name "Bench App 1.0"',
            'OutFile "%s/nsis-setup.exe"' % out, 'InstallDir "C:\\bench\\nsis-app"',
            "RequestExecutionLevel admin", "Page directory", "Page instfiles",
            'Section "Install"', '  SetOutPath "$INSTDIR"', '  File /r "%s/*.*"' % folder,
            '  WriteRegStr HKLM "%s" "DisplayName" "Bench App 1.0"' % key,
            '  WriteRegStr HKLM "%s" "UninstallString" \'"$INSTDIR\\uninstall.exe"\'' % key,
            '  CreateShortcut "$DESKTOP\\Bench NSIS manual.lnk" "$INSTDIR\\%s"' % first,
            '  CreateDirectory "$SMPROGRAMS\\Bench NSIS"',
            '  CreateShortcut "$SMPROGRAMS\\Bench NSIS\\Manual.lnk" "$INSTDIR\\%s"' % first,
            '  CreateShortcut "$SMPROGRAMS\\Bench NSIS\\Guide.lnk" "$INSTDIR\\%s"' % second,
            '  WriteUninstaller "$INSTDIR\\uninstall.exe"', "SectionEnd",
            'Section "Uninstall"', '  Delete "$DESKTOP\\Bench NSIS manual.lnk"',
            '  Delete "$SMPROGRAMS\\Bench NSIS\\Manual.lnk"', '  Delete "$SMPROGRAMS\\Bench NSIS\\Guide.lnk"',
            '  RMDir "$SMPROGRAMS\\Bench NSIS"', '  DeleteRegKey HKLM "%s"' % key]
        lines += ['  Delete "$INSTDIR\\%s"' % p.replace("/", "\\") for p in files]
        folders = set()
        for p in files:
            parts = p.split("/")[:-1]
            for i in range(1, len(parts) + 1):
                folders.add("\\".join(parts[:i]))
        lines += ['  RMDir "$INSTDIR\\%s"' % d for d in sorted(folders, reverse=True)]
        lines += ['  Delete "$INSTDIR\\uninstall.exe"', '  RMDir "$INSTDIR"', "SectionEnd"]
        nsi = os.path.join(out, "bench.nsi")
        with open(nsi, "w") as f:
            f.write("\n".join(lines) + "\n")
        return out, toml, nsi

    # --- one payload --------------------------------------------------------

    def run_payload(self, name, gen_args):
        a = self.a
        folder, files = self.payload(name, gen_args)
        raw = sum(os.path.getsize(os.path.join(folder, p)) for p in files)
        out, toml, nsi = self.manifests(name, folder, files)
        fig = {"files": len(files), "raw_bytes": raw, "times": {}, "peak_kib": {}}
        self.figures["payloads"][name] = fig
        t = fig["times"]

        def add(phase, label, seconds, peak=None):
            t.setdefault(phase, {}).setdefault(label, []).append(seconds)
            if peak is not None:
                fig["peak_kib"].setdefault(phase, {}).setdefault(label, []).append(peak)

        note("%s: %d files, %s bytes; tessel build against makensis, %d runs" % (name, len(files), raw, a.runs))
        builds = [("tessel", [a.cli, "build", toml, "--stub", a.stub]), ("nsis", ["makensis", "-V1", nsi])]
        for r in range(a.runs):
            for label, cmd in builds[r % 2:] + builds[:r % 2]:
                add("build", label, self.timed(cmd)[0])
        fig["tessel_package"] = os.path.getsize(os.path.join(out, "tessel-setup.exe"))
        fig["nsis_package"] = os.path.getsize(os.path.join(out, "nsis-setup.exe"))

        inspect = json.loads(subprocess.run([a.cli, "inspect", "--json", os.path.join(out, "tessel-setup.exe")],
                                            check=True, capture_output=True, text=True).stdout)
        pkg = os.path.join(self.drive, "bench-pkg")
        shutil.rmtree(pkg, ignore_errors=True)
        os.makedirs(pkg)
        with open(os.path.join(pkg, "index.txt"), "w", newline="") as f:
            for e in inspect["files"]:
                f.write("%d %d %s\r\n" % (e["offset"], e["block_length"], e["path"].replace("/", "\\")))
        for exe in ("tessel-setup.exe", "nsis-setup.exe"):
            shutil.copy(os.path.join(out, exe), pkg)
        shutil.copy(a.limit_exe, pkg)

        bench = os.path.join(self.drive, "bench")
        t_dir, n_dir, l_dir = (os.path.join(bench, d) for d in ("tessel-app", "nsis-app", "limit"))
        os.makedirs(bench, exist_ok=True)
        t_install = ["wine", "tessel-setup.exe", "/a"]
        n_install = ["wine", "nsis-setup.exe", "/S"]
        n_install_ncrc = ["wine", "nsis-setup.exe", "/S", "/NCRC"]
        l_install = ["wine", "inflate-limit-win32.exe", "C:\\bench-pkg\\tessel-setup.exe",
                     "C:\\bench-pkg\\index.txt", "C:\\bench\\limit"]

        def clean(d):
            shutil.rmtree(d, ignore_errors=True)

        def floor_prepare():
            clean(l_dir)
            os.makedirs(l_dir)

        def uninstall(label):
            if label == "tessel":
                s, peak = self.timed(["wine", "C:\\bench\\tessel-app\\uninstall.exe", "/u"], memory=True)
                start = time.perf_counter()
                # Done when del.bat has removed uninstall.exe and itself.
                self.wait_gone([os.path.join(t_dir, "uninstall.exe"), os.path.join(t_dir, "del.bat")])
                return s + time.perf_counter() - start, peak
            # NSIS's uninstaller returns at once from a copy of itself in the
            # temp folder (~nsu*.tmp), which removes the install folder last and
            # ends some 5 ms later: done when that process is gone (a fixed
            # 0.3 s wait here used to add 0.29 s to every NSIS figure).
            s, _ = self.timed(["wine", "C:\\bench\\nsis-app\\uninstall.exe", "/S"])
            start = time.perf_counter()
            self.wait_gone([n_dir])
            self.wait_process_gone(b"~nsu")
            return s + time.perf_counter() - start, None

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
        for d in (t_dir, n_dir):
            clean(d)
        self.timed(t_install, cwd=pkg)
        same_tree(t_dir)
        uninstall("tessel")
        self.timed(n_install, cwd=pkg)
        same_tree(n_dir)
        uninstall("nsis")
        if os.path.exists(t_dir) and os.listdir(t_dir):
            raise SystemExit("[bench] the Tessel uninstall left %s" % os.listdir(t_dir))
        floor_prepare()
        self.timed(l_install, cwd=pkg)
        same_tree(l_dir, with_uninstaller=False)

        note("%s: Wine install, re-install, uninstall, %d rounds on cores %s" % (name, a.runs, a.cores))
        for r in range(a.runs):
            installs = [("tessel", lambda: clean(t_dir), t_install), ("nsis", lambda: clean(n_dir), n_install),
                        ("nsis_ncrc", lambda: clean(n_dir), n_install_ncrc), ("floor", floor_prepare, l_install)]
            k = r % len(installs)
            for label, prepare, cmd in installs[k:] + installs[:k]:
                prepare()
                add("install", label, *self.timed(cmd, cwd=pkg, memory=True))
            # The last install of each tool stays for the re-install and uninstall.
            if not os.path.exists(os.path.join(t_dir, "uninstall.exe")):
                self.timed(t_install, cwd=pkg)
            if not os.path.exists(os.path.join(n_dir, "uninstall.exe")):
                self.timed(n_install, cwd=pkg)
            for label in (["tessel", "nsis"] if r % 2 == 0 else ["nsis", "tessel"]):
                add("reinstall", label, *self.timed(t_install if label == "tessel" else n_install, cwd=pkg,
                                                    memory=True))
            for label in (["tessel", "nsis"] if r % 2 == 0 else ["nsis", "tessel"]):
                add("uninstall", label, *uninstall(label))
        for d in (t_dir, n_dir, l_dir, pkg):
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
        row["install_s"], row["install_kib"] = self.timed(["wine", "tessel-setup.exe", "/a"], cwd=pkg, memory=True)
        row["uninstaller_written"] = os.path.exists(os.path.join(target, "uninstall.exe"))
        row["viewer_kib"] = self.viewer_peak(pkg)
        if row["uninstaller_written"]:
            row["uninstall_s"], row["uninstall_kib"] = self.timed(
                ["wine", "C:\\bench\\scale\\uninstall.exe", "/u"], memory=True)
        self.figures["scale"].append(row)
        shutil.rmtree(target, ignore_errors=True)
        shutil.rmtree(pkg, ignore_errors=True)

    def viewer_peak(self, pkg):
        """The viewer waits for the user: its peak once it has listed every
        entry (the resident size stops growing), read from /proc, then ended."""
        p = subprocess.Popen(self.pin + ["wine", "tessel-setup.exe", "/v"], cwd=pkg, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
    ap.add_argument("--seed", default="20240611")
    ap.add_argument("--quick", action="store_true", help="no 1 GiB payload, no scale rows")
    ap.add_argument("--payloads", default="", help="comma-separated subset")
    a = ap.parse_args()
    b = Bench(a)
    payloads = [("bench", ["tree", "@", "SEED"]), ("many", ["many", "@", "10000", "SEED"]),
                ("deep", ["deep", "@", "SEED"]), ("big", ["single", "@/big.txt", "1024", "SEED"]),
                ("tiny", ["many", "@", "2", "SEED"])]
    only = [p for p in a.payloads.split(",") if p]
    for name, gen_args in payloads:
        if only and name not in only:
            continue
        if name == "big":
            if a.quick:
                continue
            free = shutil.disk_usage(a.work).free
            if free < 8 << 30:
                raise SystemExit("[bench] %d GiB free: the 1 GiB payload needs about 8" % (free >> 30))
        b.run_payload(name, gen_args)
    if not a.quick and (not only or "scale" in only):
        for count in (10000, 100000, 200000):
            b.run_scale(count)
    os.makedirs(a.results, exist_ok=True)
    with open(os.path.join(a.results, "figures.json"), "w") as f:
        json.dump(b.figures, f, indent=1)


if __name__ == "__main__":
    main()
