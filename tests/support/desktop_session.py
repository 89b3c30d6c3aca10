#!/usr/bin/python3
"""A throw-away desktop for end-to-end tests: an own X server (Xvfb), an own session bus and a
temporary home with its XDG folders and Flatpak installations. Every process started through a
Session sees only those; close() stops them, last started first."""

import os
import shutil
import signal
import subprocess
import sys

import window_driver

# The exit status CTest counts as a skipped test.
SKIP = 77


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIP)


def require_tools(*tools):
    for tool in tools:
        if not shutil.which(tool):
            skip(f"needs {tool}")


class Session:
    def __init__(self, root):
        self.root = root
        self.processes = []
        home = os.path.join(root, "home")
        runtime = os.path.join(root, "runtime")
        for d in (home, runtime, os.path.join(root, "flatpak-system")):
            os.makedirs(d, exist_ok=True)
        os.chmod(runtime, 0o700)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "KDE_", "XDG_", "WAYLAND_", "GTK_", "DBUS_"))}
        env.update(
            HOME=home,
            XDG_CONFIG_HOME=os.path.join(home, ".config"),
            XDG_DATA_HOME=os.path.join(home, ".local/share"),
            XDG_CACHE_HOME=os.path.join(home, ".cache"),
            XDG_RUNTIME_DIR=runtime,
            FLATPAK_SYSTEM_DIR=os.path.join(root, "flatpak-system"),
            FLATPAK_CONFIG_DIR=os.path.join(root, "flatpak-config"),
            NO_COLOR="1",
        )
        env.pop("FLATPAK_USER_DIR", None)
        env.pop("DISPLAY", None)
        self.env = env

    def start_x(self):
        read_end, write_end = os.pipe()
        # -noreset: by default the server resets when its last client leaves, and a window that
        # connects during that reset (right after the accessibility bus launcher or a probe has
        # come and gone) fails with "could not connect to display".
        x = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                              "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.processes.append(x)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise AssertionError("Xvfb did not start")
                number += chunk
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def start_bus(self):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, env=self.env)
        self.processes.append(bus)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise AssertionError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def start_desktop(self):
        """The X server and the session bus, which this process joins as well: the AT-SPI reader
        runs here. A machine without the AT-SPI bindings skips the test."""
        self.start_x()
        self.start_bus()
        os.environ.update(DISPLAY=self.env["DISPLAY"],
                          DBUS_SESSION_BUS_ADDRESS=self.env["DBUS_SESSION_BUS_ADDRESS"])
        try:
            window_driver.load_atspi()
        except (ImportError, ValueError) as error:
            skip(f"no AT-SPI bindings ({error})")

    def run(self, *args, check=True):
        result = subprocess.run(list(args), env=self.env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed: {result.stderr}")
        return result

    def start(self, args, extra_env=None, **popen_args):
        env = dict(self.env)
        env.update(extra_env or {})
        process = subprocess.Popen(args, env=env, **popen_args)
        self.processes.append(process)
        return process

    def close(self):
        for process in reversed(self.processes):
            stop(process)


def stop(process, sig=signal.SIGTERM):
    if process.poll() is not None:
        return
    process.send_signal(sig)
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def installed_apps(session):
    out = session.run("flatpak", "--user", "list", "--app", "--columns=application").stdout
    return set(out.split())
