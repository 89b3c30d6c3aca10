#!/usr/bin/python3
"""The window started before the daemon, as a login autostart or a user who starts the daemon after
reading the window's warning does: the real vorel-frontend comes up without vorel-daemon and warns;
the daemon starts seconds later. Over the same window a search then finds the fixture's Hello,
Install installs it and the window reports the end of the install (so the daemon's signals reach
it), and the Installed page lists it. Driven over AT-SPI and real input on a private X server and
session bus, with the Flatpak fixture repository as the only remote.

usage: late_daemon_test.py <vorel-daemon> <vorel-frontend> <make-repo>
Exit code 77 = skipped (no X server binary, xdotool or AT-SPI bindings)."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import window_driver as driver  # noqa: E402
from desktop_session import Session, installed_apps, require_tools, skip, stop  # noqa: E402

APP_ID = "org.test.Hello"
APP_NAME = "Hello"
BUS_NAME = "org.vorel.VorelDaemon1"
WARNING = "Warning: Vorel daemon not running. Start vorel-daemon first."
WINDOW_ENV = dict(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                  QT_QUICK_BACKEND="software")


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    daemon, frontend, make_repo = sys.argv[1:]
    require_tools("Xvfb", "xdotool", "dbus-daemon", "flatpak", "gdbus")
    root = tempfile.mkdtemp(prefix="vorel-late-daemon-")
    session = Session(root)
    try:
        fixture = os.path.join(root, "fixture")
        subprocess.run([make_repo, fixture], check=True, stdout=subprocess.DEVNULL)
        session.run("flatpak", "--user", "remote-add", "--no-gpg-verify", "test",
                    "file://" + os.path.join(fixture, "repo"))
        session.run("flatpak", "--user", "update", "--appstream", "test")
        session.start_desktop()
        env = session.env

        # The window alone: the warning, and the home page from the local catalogue.
        window = session.start([frontend], WINDOW_ENV)
        app = driver.find_app(window)
        driver.wait_text(app, WARNING)
        driver.wait_node(app, "the Popular grid", driver.button(APP_NAME))
        assert session.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                           "--object-path", "/org/freedesktop/DBus", "--method",
                           "org.freedesktop.DBus.NameHasOwner",
                           BUS_NAME).stdout.strip() == "(false,)"

        # Then the daemon.
        daemon_process = session.start([daemon])
        session.run("gdbus", "wait", "--session", "--timeout", "120", BUS_NAME)

        field = driver.wait_node(app, "the search field",
                                 driver.named("Search for applications..."))
        driver.click(field, env)
        driver.type_text(APP_NAME, env)
        driver.key("Return", env)
        row = driver.wait_node(app, f"the {APP_NAME} row", driver.list_item(APP_NAME))

        install = driver.wait_node(row, "the row's Install button", driver.button("Install"), 10)
        driver.click(install, env)
        # Only the daemon's TransactionFinished produces this text.
        driver.wait_text(app, f"Installed {APP_NAME}.", timeout=240)
        assert APP_ID in installed_apps(session), "the app is not installed after Install"

        driver.click(driver.wait_node(app, "the Installed button", driver.button("Installed")),
                     env)
        driver.wait_text(app, "1 application(s) installed")
        driver.wait_node(app, f"the installed {APP_NAME} row", driver.list_item(APP_NAME))

        stop(window)
        stop(daemon_process, signal.SIGINT)
        assert daemon_process.returncode == 0, f"vorel-daemon exited {daemon_process.returncode}"
        print("ok")
    finally:
        session.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
