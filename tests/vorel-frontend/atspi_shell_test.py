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
import time

SKIP = 77

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
except (ImportError, ValueError) as error:
    print(f"skipped: no AT-SPI bindings ({error})")
    sys.exit(SKIP)

if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
    print("skipped: needs an X display and a session bus")
    sys.exit(SKIP)
if not shutil.which("xdotool"):
    print("skipped: needs xdotool")
    sys.exit(SKIP)

APP = "vorel_shell_gallery"


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    for i in range(node.get_child_count()):
        try:
            child = node.get_child_at_index(i)
        except Exception:  # a node may vanish while we walk
            continue
        yield from walk(child, depth + 1)


def find_app(timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == APP:
                return app
        time.sleep(0.2)
    raise AssertionError(f"{APP} did not appear on the accessibility bus")


def find(app, name, role=None, timeout=10):
    deadline = time.time() + timeout
    while time.time() < deadline:
        for node in walk(app):
            try:
                if node.get_name() == name and (role is None or node.get_role() == role):
                    return node
            except Exception:
                continue
        time.sleep(0.2)
    raise AssertionError(f"no accessible node named {name!r}")


def names(app):
    result = []
    for node in walk(app):
        try:
            result.append((node.get_role_name(), node.get_name()))
        except Exception:
            pass
    return result


def wait_for_text(app, text, timeout=10):
    """The status line, read through the accessibility tree, shows text."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        for node in walk(app):
            try:
                node.clear_cache()
                if node.get_name() == text:
                    return
            except Exception:
                continue
        time.sleep(0.2)
    raise AssertionError(f"status text {text!r} never became readable; saw {names(app)}")


def press(node):
    action = node.get_action_iface()
    assert action is not None and action.get_n_actions() > 0, "no press action"
    for i in range(action.get_n_actions()):
        if action.get_action_name(i) in ("press", "Press", "click"):
            action.do_action(i)
            return
    action.do_action(0)


def click(node):
    # Controls buttons do not act on the AT-SPI press action in this toolkit version: click them.
    extents = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
    x = extents.x + extents.width // 2
    y = extents.y + extents.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


def main():
    gallery = sys.argv[1]
    env = dict(os.environ)
    env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_QUICK_BACKEND="software")
    process = subprocess.Popen([gallery, "--interactive"], env=env)
    try:
        app = find_app()
        button = Atspi.Role.PUSH_BUTTON
        home = find(app, "Home", button)
        search = find(app, "Search", button)
        settings = find(app, "Settings", button)
        downloads = find(app, "Downloads & Updates", button)
        installed = find(app, "Installed", button)
        find(app, "3")  # the update count on the downloads button
        wait_for_text(app, "Connected to Vorel daemon.")

        press(downloads)
        wait_for_text(app, "refresh_updates_requested on downloads")
        press(home)
        wait_for_text(app, "home_clicked on home")
        click(installed)
        wait_for_text(app, "refresh_requested on installed")
        press(settings)
        press(home)
        wait_for_text(app, "home_clicked on home")

        field = find(app, "Search for applications...")
        click(field)
        subprocess.run(["xdotool", "type", "--delay", "20", "vlc"], check=True)
        press(search)
        wait_for_text(app, "search_requested(vlc) on search")

        # The list page's rows: a row opens the details, its button installs.
        row = find(app, "Image Viewer", Atspi.Role.LIST_ITEM)
        press(row)
        wait_for_text(app, "detail_requested(org.example.Viewer) on search")
        install = None
        for node in walk(app):
            try:
                if node.get_name() == "Install" and node.get_role() == button:
                    install = node
                    break
            except Exception:
                continue
        assert install is not None, "no Install button on the list page"
        click(install)
        wait_for_text(app, "install_requested(org.example.Viewer) on search")

        # The home page's cards and tiles.
        press(home)
        wait_for_text(app, "home_clicked on home")
        press(find(app, "Calculator", button))
        wait_for_text(app, "detail_requested(org.example.App4) on home")
        press(find(app, "Developer Tools", button))
        wait_for_text(app, "category_selected(Development) on home")
        print("ok")
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()


if __name__ == "__main__":
    main()
