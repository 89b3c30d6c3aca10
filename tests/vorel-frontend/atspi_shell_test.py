#!/usr/bin/python3
"""Drives the window over AT-SPI, as a screen reader would: finds the top bar's buttons by name,
presses them and reads the status line. Needs an X display and a session bus (exit code 77 =
skipped when they or the AT-SPI bindings are missing).

usage: atspi_shell_test.py <vorel_shell_gallery>
The gallery's --interactive mode writes each callback it receives, and the page it was fired on,
into the status text."""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import window_driver as driver  # noqa: E402

SKIP = 77

try:
    driver.load_atspi()
except (ImportError, ValueError) as error:
    print(f"skipped: no AT-SPI bindings ({error})")
    sys.exit(SKIP)
Atspi = driver.Atspi

if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
    print("skipped: needs an X display and a session bus")
    sys.exit(SKIP)
if not shutil.which("xdotool"):
    print("skipped: needs xdotool")
    sys.exit(SKIP)

APP = "vorel_shell_gallery"


def find(app, name, role=None, timeout=10):
    return driver.wait_node(app, f"an accessible node named {name!r}", driver.named(name, role),
                            timeout)


def main():
    gallery = sys.argv[1]
    env = dict(os.environ)
    env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_QUICK_BACKEND="software")
    process = subprocess.Popen([gallery, "--interactive"], env=env)
    try:
        app = driver.find_app(process, 30, APP)
        button = Atspi.Role.PUSH_BUTTON
        home = find(app, "Home", button)
        search = find(app, "Search", button)
        settings = find(app, "Settings", button)
        downloads = find(app, "Downloads & Updates", button)
        installed = find(app, "Installed", button)
        find(app, "3")  # the update count on the downloads button
        status = driver.wait_text(app, "Connected to Vorel daemon.", 10)

        driver.press(downloads)
        driver.wait_name(status, "refresh_updates_requested on downloads")
        driver.press(home)
        driver.wait_name(status, "home_clicked on home")
        driver.click(installed)
        driver.wait_name(status, "refresh_requested on installed")
        driver.press(settings)
        driver.press(home)
        driver.wait_name(status, "home_clicked on home")

        field = find(app, "Search for applications...")
        driver.click(field)
        driver.type_text("vlc", delay=20)
        driver.wait_typed(field, "vlc")
        driver.press(search)
        driver.wait_name(status, "search_requested(vlc) on search")

        # The list page's rows: a row opens the details, its button installs.
        row = find(app, "Image Viewer", Atspi.Role.LIST_ITEM)
        driver.press(row)
        driver.wait_name(status, "detail_requested(org.example.Viewer) on search")
        install = find(app, "Install", button)
        driver.click(install)
        driver.wait_name(status, "install_requested(org.example.Viewer) on search")

        # The home page's cards and tiles.
        driver.press(home)
        driver.wait_name(status, "home_clicked on home")
        driver.press(find(app, "Calculator", button))
        driver.wait_name(status, "detail_requested(org.example.App4) on home")
        driver.press(find(app, "Developer Tools", button))
        driver.wait_name(status, "category_selected(Development) on home")
        print("ok")
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()


if __name__ == "__main__":
    main()
