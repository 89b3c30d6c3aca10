#!/usr/bin/env python3
"""Whole-process comparison of the daemon with the flatpak command on the same remote.

  bench/daemon_vs_flatpak.py [--build build] [--runs 15]

In a throw-away home with the demo fixture remote and a private session bus, it measures,
alternating the two commands run by run:

  search:  `gdbus call ... Search <term>` against the warm daemon  vs  `flatpak search <term>`
  install: InstallPackage through the daemon until its transaction has ended
           vs  `flatpak --user install` of the same app (the app is removed between runs)

and prints the medians and the median ratio of each pair. Build the daemon in Release first
(scripts/build build Release). Machines are shared and noisy: quote the ratios, not the times.
"""
import argparse
import ast
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NAME = "org.vorel.VorelDaemon1"
PATH = "/org/vorel/VorelDaemon1"


def gdbus(method, *args):
    out = subprocess.run(
        ["gdbus", "call", "--session", "--dest", NAME, "--object-path", PATH,
         "--method", f"{NAME}.{method}", *args],
        check=True, capture_output=True, text=True).stdout
    return ast.literal_eval(out.strip())[0]


def timed(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def quiet(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def install_through_daemon(app):
    tid = gdbus("InstallPackage", app)
    while True:
        status = json.loads(gdbus("GetTransaction", tid))["status"]
        if status == "Success":
            return
        if isinstance(status, dict):
            raise RuntimeError(f"install failed: {status}")
        time.sleep(0.01)


def compare(label, runs, first, second, between=None):
    a, b = [], []
    for _ in range(runs):
        if between:
            between()
        a.append(timed(first))
        if between:
            between()
        b.append(timed(second))
    ma, mb = statistics.median(a), statistics.median(b)
    ratios = [x / y for x, y in zip(a, b)]
    print(f"{label}: daemon median {ma * 1000:.1f} ms, flatpak median {mb * 1000:.1f} ms, "
          f"median ratio daemon/flatpak {statistics.median(ratios):.3f} ({runs} alternating runs)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--term", default="notes")
    parser.add_argument("--app", default="org.demo.Notes")
    opts = parser.parse_args()
    daemon_bin = os.path.join(opts.build, "vorel-daemon", "vorel-daemon")
    if not os.access(daemon_bin, os.X_OK):
        sys.exit(f"{daemon_bin} not found: build it first (scripts/build build Release)")

    with tempfile.TemporaryDirectory(prefix="vorel-bench-") as tmp:
        env = os.environ
        env.update({
            "HOME": f"{tmp}/home", "XDG_CONFIG_HOME": f"{tmp}/home/.config",
            "XDG_DATA_HOME": f"{tmp}/home/.local/share", "XDG_CACHE_HOME": f"{tmp}/home/.cache",
            "XDG_RUNTIME_DIR": f"{tmp}/runtime", "FLATPAK_SYSTEM_DIR": f"{tmp}/system",
            "FLATPAK_CONFIG_DIR": f"{tmp}/config", "FLATPAK_RUN_DIR": f"{tmp}/run", "NO_COLOR": "1",
        })
        env.pop("FLATPAK_USER_DIR", None)
        for d in ("home", "runtime", "system", "config", "run"):
            os.makedirs(f"{tmp}/{d}", mode=0o700, exist_ok=True)
        quiet(os.path.join(ROOT, "tests/fixtures/flatpak/make-repo"), f"{tmp}/fixture", "--demo")
        quiet("flatpak", "--user", "remote-add", "--no-gpg-verify", "demo", f"file://{tmp}/fixture/repo")

        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             check=True, capture_output=True, text=True).stdout.split()
        env["DBUS_SESSION_BUS_ADDRESS"], bus_pid = bus[0], int(bus[1])
        daemon = subprocess.Popen([daemon_bin], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            quiet("gdbus", "wait", "--session", "--timeout", "120", NAME)
            gdbus("Search", opts.term)  # warm
            compare(f"search '{opts.term}'", opts.runs,
                    lambda: gdbus("Search", opts.term),
                    lambda: quiet("flatpak", "search", opts.term))

            quiet("flatpak", "--user", "install", "-y", "--noninteractive", "demo", "org.test.Platform")

            def remove_app():
                subprocess.run(["flatpak", "--user", "uninstall", "-y", "--noninteractive", opts.app],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

            compare(f"install {opts.app}", opts.runs,
                    lambda: install_through_daemon(opts.app),
                    lambda: quiet("flatpak", "--user", "install", "-y", "--noninteractive", "demo", opts.app),
                    between=remove_app)
        finally:
            daemon.send_signal(2)
            daemon.wait(timeout=30)
            os.kill(bus_pid, 15)


if __name__ == "__main__":
    main()
