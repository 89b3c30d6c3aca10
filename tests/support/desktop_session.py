#!/usr/bin/python3
"""A throw-away desktop for end-to-end tests: an own X server (Xvfb), an own session bus and a
temporary home with its XDG folders and Flatpak installations. Every process started through a
Session sees only those; close() stops them, last started first.

The set-up every end-to-end script shares: `arguments` reads the command line, `throw_away`
gives a Session in a temporary folder that is removed afterwards, `Session.add_fixture_remote`
builds the Flatpak fixture repository and makes it the remote "test", `Session.start_daemon` /
`stop_daemon` run vorel-daemon, and `Window` is one run of vorel-frontend driven over AT-SPI."""

import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import window_driver

BUS_NAME = "org.vorel.VorelDaemon1"
CONNECTED = "Connected to Vorel daemon."
# The window on the session's X server, readable over AT-SPI, drawn without a GPU.
WINDOW_ENV = dict(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                  QT_QUICK_BACKEND="software")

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

    def add_fixture_remote(self, make_repo, *options, url=None, build_env=None):
        """Builds the Flatpak fixture repository into <root>/fixture with the make-repo `options`,
        makes it the user's remote "test" (at `url`, the repository folder by default) and fetches
        its catalogue. Returns the fixture folder."""
        fixture = os.path.join(self.root, "fixture")
        subprocess.run([make_repo, fixture, *options], check=True, stdout=subprocess.DEVNULL,
                       env=build_env)
        self.run("flatpak", "--user", "remote-add", "--no-gpg-verify", "test",
                 url or "file://" + os.path.join(fixture, "repo"))
        self.run("flatpak", "--user", "update", "--appstream", "test")
        return fixture

    def start_daemon(self, daemon, log=None):
        """Starts vorel-daemon, its output appended to the file `log` when given, and waits until
        it owns its bus name."""
        if log is None:
            process = self.start([daemon])
        else:
            with open(log, "ab") as out:
                process = self.start([daemon], stdout=out, stderr=subprocess.STDOUT)
        self.run("gdbus", "wait", "--session", "--timeout", "120", BUS_NAME)
        return process

    def stop_daemon(self, process):
        """Interrupts vorel-daemon as a terminal's Ctrl+C does; it must end cleanly."""
        stop(process, signal.SIGINT)
        assert process.returncode == 0, f"vorel-daemon exited {process.returncode}"

    def close(self):
        for process in reversed(self.processes):
            stop(process)


def arguments(doc, count):
    """The script's `count` arguments; the usage in `doc` and exit status 2 without them."""
    if len(sys.argv) != count + 1:
        print(doc, file=sys.stderr)
        sys.exit(2)
    return sys.argv[1:]


@contextlib.contextmanager
def throw_away(prefix):
    """A Session in a new temporary folder; its processes are stopped and the folder removed
    when the block ends."""
    root = tempfile.mkdtemp(prefix=prefix)
    session = Session(root)
    try:
        yield session
    finally:
        session.close()
        shutil.rmtree(root, ignore_errors=True)


class Window:
    """One run of vorel-frontend (with `args`, in the folder `cwd`) on the session's desktop,
    found over AT-SPI once it shows the status text `ready`."""

    def __init__(self, session, frontend, args=(), extra_env=None, cwd=None, ready=CONNECTED):
        env = dict(WINDOW_ENV)
        env.update(extra_env or {})
        self.session = session
        self.env = session.env
        self.process = session.start([frontend, *args], env, cwd=cwd)
        self.app = window_driver.find_app(self.process)
        if ready:
            window_driver.wait_text(self.app, ready)
        self.window = window_driver.window_id(session.env)

    def text(self, text, timeout=60):
        return window_driver.wait_text(self.app, text, timeout)

    def gone(self, text, timeout=60):
        window_driver.wait_gone(self.app, f"the text {text!r} to go", window_driver.named(text),
                                timeout)

    def button(self, name, timeout=60):
        return window_driver.wait_node(self.app, f"the {name!r} button",
                                       window_driver.button(name), timeout)

    def click(self, name):
        window_driver.click(self.button(name), self.env)

    def screenshot(self, path, look=None):
        """Writes a picture of the window to `path`; with `look` ("light" or "dark") also checks
        that it shows something and has that look."""
        window_driver.screenshot(self.window, path, self.env)
        print(f"screenshot: {path}")
        if look is not None:
            window_driver.check_look(path, look)
        return path

    def close(self):
        stop(self.process)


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
