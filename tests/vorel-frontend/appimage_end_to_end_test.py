#!/usr/bin/python3
"""An AppImage dropped into the AppImage folder, as a user meets it: the real vorel-daemon and the
real vorel-frontend on one private session bus and their own X server, in a throw-away home. The
daemon's folder watch integrates the file; the window's Installed page lists it under the name of
its desktop entry; the daemon launches it on RunPackage (the window has no control for that, so
the call goes over the bus as any other client would make it); the row's Remove button removes
it, file and all. A screenshot of the Installed page is written into the screenshot folder.

usage: appimage_end_to_end_test.py <vorel-daemon> <vorel-frontend> <screenshot folder>
Exit code 77 = skipped (no X server binary, xdotool, ImageMagick or AT-SPI bindings)."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import window_driver as driver  # noqa: E402
from desktop_session import BUS_NAME, Window, arguments, require_tools, throw_away  # noqa: E402

NAME = "Dropped Tool"


require_tools("Xvfb", "xdotool", "import", "dbus-daemon", "gdbus")


def fake_appimage(marker):
    """A shell script that unpacks a desktop entry when asked to, and otherwise notes its launch."""
    return f"""#!/bin/sh
if [ "$1" = --appimage-extract ]; then
    mkdir -p squashfs-root
    printf '[Desktop Entry]\\nType=Application\\nName={NAME}\\nComment=Dropped in\\n' \\
        > squashfs-root/dropped.desktop
    exit 0
fi
echo "launched $#" >> '{marker}'
"""


def wait_until(what, condition, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    raise AssertionError(f"{what} never happened")


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def main():
    daemon, frontend, shots = arguments(__doc__, 3)
    os.makedirs(shots, exist_ok=True)
    with throw_away("vorel-appimage-e2e-") as session:
        home = session.env["HOME"]
        folder = os.path.join(home, ".appimages")
        record = os.path.join(home, ".local/share/vorel/appimages/Dropped.info")
        os.makedirs(folder)
        session.start_desktop()

        log_path = os.path.join(session.root, "daemon.log")
        daemon_process = session.start_daemon(daemon, log_path)
        wait_until("the folder watch", lambda: "for AppImages" in read(log_path))

        window = Window(session, frontend)
        app = window.app

        # Dropped while both run: the watch integrates it.
        marker = os.path.join(session.root, "launched")
        appimage = os.path.join(folder, "Dropped.AppImage")
        with open(appimage + ".part", "w") as f:
            f.write(fake_appimage(marker))
        os.rename(appimage + ".part", appimage)
        wait_until("the record of the dropped AppImage", lambda: os.path.exists(record))

        window.click("Installed")
        row = driver.wait_node(app, f"the {NAME} row", driver.list_item(NAME), 30)
        window.screenshot(os.path.join(shots, "appimage-installed.png"))

        answer = session.run("gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path",
                             "/org/vorel/VorelDaemon1", "--method", BUS_NAME + ".RunPackage",
                             "appimage:Dropped").stdout
        assert '"success":true' in answer, answer
        wait_until("the launch", lambda: read(marker) == "launched 0\n")

        remove = driver.wait_node(row, "the row's Remove button", driver.button("Remove"), 10)
        driver.click(remove, session.env)
        driver.wait_text(app, f"Removed {NAME}.", timeout=60)
        driver.wait_gone(app, f"the removed {NAME} row", driver.list_item(NAME), 10)
        assert not os.path.exists(appimage), "the AppImage file is still there"
        assert not os.path.exists(record), "the record is still there"
        window.close()

        session.stop_daemon(daemon_process)
        print("ok")


if __name__ == "__main__":
    main()
