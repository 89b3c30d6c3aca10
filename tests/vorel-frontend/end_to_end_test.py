#!/usr/bin/python3
"""The whole program as a user meets it: the real vorel-daemon and the real vorel-frontend on one
private session bus and their own X server, with the Flatpak fixture repository as the user's only
remote, in a throw-away home. The window is driven over AT-SPI and real mouse clicks and typing:
search for the fixture's Hello, install it, find it on the Installed page, remove it. After each
step the real installation is checked with `flatpak --user list`.

Screenshots of the home page and of the search result, light and dark, are written into the
screenshot folder for a reviewer to look at. The dark ones are taken with the desktop's colours set
to a dark scheme the way a Plasma user has them (kdeglobals), which the window follows.

usage: end_to_end_test.py <vorel-daemon> <vorel-frontend> <make-repo> <screenshot folder>
Exit code 77 = skipped (no X server binary, xdotool, ImageMagick or AT-SPI bindings)."""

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

DARK_KDEGLOBALS = """[Colors:Window]
BackgroundNormal=32,35,38
ForegroundNormal=234,234,234
[Colors:View]
BackgroundNormal=27,30,32
ForegroundNormal=234,234,234
[Colors:Button]
BackgroundNormal=41,44,48
ForegroundNormal=234,234,234
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=255,255,255
"""


require_tools("Xvfb", "xdotool", "import", "dbus-daemon", "flatpak", "gdbus")


# --- the user's steps ------------------------------------------------------------------------


class Window:
    def __init__(self, session, frontend, extra_env=None):
        env = dict(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_QUICK_BACKEND="software")
        env.update(extra_env or {})
        self.session = session
        self.process = session.start([frontend], env)
        self.app = driver.find_app(self.process)
        driver.wait_text(self.app, "Connected to Vorel daemon.")
        # The home page is filled once the fixture's apps appear as cards.
        driver.wait_node(self.app, "the Popular grid", driver.button(APP_NAME))
        self.window = driver.window_id(session.env)

    def screenshot(self, path):
        driver.screenshot(self.window, path, self.session.env)
        print(f"screenshot: {path}")

    def search(self, text):
        env = self.session.env
        field = driver.wait_node(self.app, "the search field",
                                 driver.named("Search for applications..."))
        driver.click(field, env)
        driver.type_text(text, env)
        driver.key("Return", env)
        return driver.wait_node(self.app, f"the {APP_NAME} row", driver.list_item(APP_NAME))

    def close(self):
        stop(self.process)


def row_button(app, label):
    row = driver.find_node(app, driver.list_item(APP_NAME))
    return None if row is None else driver.find_node(row, driver.button(label))


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    daemon, frontend, make_repo, shots = sys.argv[1:]
    os.makedirs(shots, exist_ok=True)
    root = tempfile.mkdtemp(prefix="vorel-e2e-")
    session = Session(root)
    try:
        fixture = os.path.join(root, "fixture")
        subprocess.run([make_repo, fixture], check=True, stdout=subprocess.DEVNULL)
        session.run("flatpak", "--user", "remote-add", "--no-gpg-verify", "test",
                    "file://" + os.path.join(fixture, "repo"))
        session.run("flatpak", "--user", "update", "--appstream", "test")
        assert APP_ID not in installed_apps(session)

        session.start_desktop()

        daemon_process = session.start([daemon])
        session.run("gdbus", "wait", "--session", "--timeout", "120", "org.vorel.VorelDaemon1")

        # Light: the whole round trip.
        window = Window(session, frontend)
        window.screenshot(os.path.join(shots, "end-to-end-home-light.png"))
        row = window.search(APP_NAME)
        window.screenshot(os.path.join(shots, "end-to-end-search-light.png"))

        env = session.env
        install = driver.wait_node(row, "the row's Install button", driver.button("Install"), 10)
        driver.click(install, env)
        driver.wait_text(window.app, f"Installed {APP_NAME}.", timeout=240)
        assert APP_ID in installed_apps(session), "the app is not installed after Install"
        # The row now offers removal (looked up afresh: the list may have rebuilt its rows).
        driver.wait_for("the row's Remove button", lambda: row_button(window.app, "Remove"), 30)

        driver.click(driver.wait_node(window.app, "the Installed button",
                                      driver.button("Installed")), env)
        driver.wait_text(window.app, "1 application(s) installed")
        installed_row = driver.wait_node(window.app, f"the installed {APP_NAME} row",
                                         driver.list_item(APP_NAME))
        remove = driver.wait_node(installed_row, "the installed row's Remove button",
                                  driver.button("Remove"), 10)
        driver.click(remove, env)
        driver.wait_text(window.app, f"Removed {APP_NAME}.", timeout=240)
        assert APP_ID not in installed_apps(session), "the app is still installed after Remove"
        driver.wait_gone(window.app, f"the removed {APP_NAME} row", driver.list_item(APP_NAME), 10)
        window.close()

        # Dark: the same screens under a dark desktop colour scheme.
        config = session.env["XDG_CONFIG_HOME"]
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "kdeglobals"), "w") as f:
            f.write(DARK_KDEGLOBALS)
        window = Window(session, frontend,
                        dict(QT_QPA_PLATFORMTHEME="kde", KDE_SESSION_VERSION="5"))
        window.screenshot(os.path.join(shots, "end-to-end-home-dark.png"))
        window.search(APP_NAME)
        window.screenshot(os.path.join(shots, "end-to-end-search-dark.png"))
        window.close()

        stop(daemon_process, signal.SIGINT)
        assert daemon_process.returncode == 0, f"vorel-daemon exited {daemon_process.returncode}"
        print("ok")
    finally:
        session.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
