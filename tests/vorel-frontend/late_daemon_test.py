#!/usr/bin/python3
"""The window started before the daemon, as a login autostart or a user who starts the daemon after
reading the window's warning does: the real vorel-frontend comes up without vorel-daemon and warns,
and its Installed page says the daemon is not running rather than that nothing is installed; the
daemon starts seconds later and the window announces it. Over the same window a search then finds
the fixture's Hello, Install installs it and the window reports the end of the install (so the
daemon's signals reach it), and the Installed page lists it. Driven over AT-SPI and real input on a
private X server and session bus, with the Flatpak fixture repository as the only remote.

usage: late_daemon_test.py <vorel-daemon> <vorel-frontend> <make-repo>
Exit code 77 = skipped (no X server binary, xdotool or AT-SPI bindings)."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import window_driver as driver  # noqa: E402
from desktop_session import (BUS_NAME, CONNECTED, Window, arguments,  # noqa: E402
                             installed_apps, require_tools, throw_away)

APP_ID = "org.test.Hello"
APP_NAME = "Hello"
WARNING = "Warning: Vorel daemon not running. Start vorel-daemon first."


def warnings(app):
    """How many parts of the window read the warning."""
    return sum(1 for seen in map(driver.describe, driver.walk(app)) if seen and seen[1] == WARNING)


def main():
    daemon, frontend, make_repo = arguments(__doc__, 3)
    require_tools("Xvfb", "xdotool", "dbus-daemon", "flatpak", "gdbus")
    with throw_away("vorel-late-daemon-") as session:
        session.add_fixture_remote(make_repo)
        session.start_desktop()
        env = session.env

        # The window alone: the warning, and the home page from the local catalogue.
        window = Window(session, frontend, ready=WARNING)
        app = window.app
        driver.wait_node(app, "the Popular grid", driver.button(APP_NAME))
        assert session.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                           "--object-path", "/org/freedesktop/DBus", "--method",
                           "org.freedesktop.DBus.NameHasOwner",
                           BUS_NAME).stdout.strip() == "(false,)"

        # Without the daemon the Installed page says so, as the status line does; it never
        # claims an empty installation.
        window.click("Installed")
        driver.wait_for("the warning on the Installed page and in the status line",
                        lambda: True if warnings(app) >= 2 else None)
        for claim in ("No applications installed.", "0 application(s) installed"):
            assert driver.find_node(app, driver.named(claim)) is None, f"the window shows {claim!r}"

        # Then the daemon, which the window announces once it has taken its name.
        daemon_process = session.start_daemon(daemon)
        driver.wait_text(app, CONNECTED)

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

        window.click("Installed")
        driver.wait_text(app, "1 application(s) installed")
        driver.wait_node(app, f"the installed {APP_NAME} row", driver.list_item(APP_NAME))

        window.close()
        session.stop_daemon(daemon_process)
        print("ok")


if __name__ == "__main__":
    main()
