#!/usr/bin/python3
"""The whole program as a user meets it: the real vorel-daemon and the real vorel-frontend on one
private session bus and their own X server, with the Flatpak fixture repository as the user's only
remote, in a throw-away home. The window is driven over AT-SPI and real mouse clicks and typing:
search for the fixture's Hello, install it, find it on the Installed page, remove it. After each
step the real installation is checked with `flatpak --user list`.

Screenshots of the home page and of the search result, light and dark, are written into the
screenshot folder for a reviewer to look at; each must show something, and the light ones must be
light and the dark ones dark. The dark ones are taken with the desktop's colours set to a dark
scheme the way a Plasma user has them (kdeglobals), which the window follows.

usage: end_to_end_test.py <vorel-daemon> <vorel-frontend> <make-repo> <screenshot folder>
Exit code 77 = skipped (no X server binary, xdotool, ImageMagick or AT-SPI bindings)."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop_session  # noqa: E402
import window_driver as driver  # noqa: E402
from desktop_session import arguments, installed_apps, require_tools, throw_away  # noqa: E402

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


class Window(desktop_session.Window):
    def __init__(self, session, frontend, extra_env=None):
        super().__init__(session, frontend, extra_env=extra_env)
        # The home page is filled once the fixture's apps appear as cards.
        driver.wait_node(self.app, "the Popular grid", driver.button(APP_NAME))

    def search(self, text):
        field = driver.wait_node(self.app, "the search field",
                                 driver.named("Search for applications..."))
        driver.click(field, self.env)
        driver.type_text(text, self.env)
        driver.key("Return", self.env)
        return driver.wait_node(self.app, f"the {APP_NAME} row", driver.list_item(APP_NAME))


def dark_desktop(session):
    """The desktop's colours set to a dark scheme the way a Plasma user has them; returns what a
    window started then needs in its environment to follow them."""
    config = session.env["XDG_CONFIG_HOME"]
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "kdeglobals"), "w") as f:
        f.write(DARK_KDEGLOBALS)
    return dict(QT_QPA_PLATFORMTHEME="kde", KDE_SESSION_VERSION="5")


def row_button(app, label):
    row = driver.find_node(app, driver.list_item(APP_NAME))
    return None if row is None else driver.find_node(row, driver.button(label))


def main():
    daemon, frontend, make_repo, shots = arguments(__doc__, 4)
    os.makedirs(shots, exist_ok=True)
    with throw_away("vorel-e2e-") as session:
        session.add_fixture_remote(make_repo)
        assert APP_ID not in installed_apps(session)
        session.start_desktop()
        daemon_process = session.start_daemon(daemon)

        # Light: the whole round trip.
        window = Window(session, frontend)
        window.screenshot(os.path.join(shots, "end-to-end-home-light.png"), "light")
        row = window.search(APP_NAME)
        window.screenshot(os.path.join(shots, "end-to-end-search-light.png"), "light")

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

        # Dark: the same screens under a dark desktop colour scheme, and they are dark.
        window = Window(session, frontend, dark_desktop(session))
        window.screenshot(os.path.join(shots, "end-to-end-home-dark.png"), "dark")
        window.search(APP_NAME)
        window.screenshot(os.path.join(shots, "end-to-end-search-dark.png"), "dark")
        window.close()

        session.stop_daemon(daemon_process)
        print("ok")


if __name__ == "__main__":
    main()
