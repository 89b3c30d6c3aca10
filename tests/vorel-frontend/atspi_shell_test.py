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

# A call into the application waits for its answer. The library's default limit (under a second)
# is shorter than a page switch takes in a sanitizer build on a busy machine, and the press that
# switches pages answers only once the new page is built: the call would fail although the press
# worked. The waits below, on what the window shows, bound the test instead.
Atspi.set_timeout(30000, 30000)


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
    """The status line, read through the accessibility tree, shows text. Returns its node."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        for node in walk(app):
            try:
                node.clear_cache()
                if node.get_name() == text:
                    return node
            except Exception:
                continue
        time.sleep(0.2)
    raise AssertionError(f"status text {text!r} never became readable; saw {names(app)}")


def wait_for_name(node, text, timeout=10):
    """The node (the status line, once found) reads text. One node is read again and again: a
    walk over the whole tree can take longer than the wait on a busy machine."""
    deadline = time.time() + timeout
    name = None
    while time.time() < deadline:
        node.clear_cache()
        name = node.get_name()
        if name == text:
            return
        time.sleep(0.1)
    raise AssertionError(f"status text {text!r} never became readable; it reads {name!r}")


def wait_for_typed(field, text, timeout=10):
    """The text field holds text. Typed keys reach the window over X, a press over the bus: the
    window may handle the press first unless the test waits for the keys."""
    deadline = time.time() + timeout
    typed = None
    while time.time() < deadline:
        field.clear_cache()
        typed = Atspi.Text.get_text(field, 0, -1)
        if typed == text:
            return
        time.sleep(0.1)
    raise AssertionError(f"the field never held {text!r}; it holds {typed!r}")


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
        status = wait_for_text(app, "Connected to Vorel daemon.")

        press(downloads)
        wait_for_name(status, "refresh_updates_requested on downloads")
        press(home)
        wait_for_name(status, "home_clicked on home")
        click(installed)
        wait_for_name(status, "refresh_requested on installed")
        press(settings)
        press(home)
        wait_for_name(status, "home_clicked on home")

        field = find(app, "Search for applications...")
        click(field)
        subprocess.run(["xdotool", "type", "--delay", "20", "vlc"], check=True)
        wait_for_typed(field, "vlc")
        press(search)
        wait_for_name(status, "search_requested(vlc) on search")

        # The list page's rows: a row opens the details, its button installs.
        row = find(app, "Image Viewer", Atspi.Role.LIST_ITEM)
        press(row)
        wait_for_name(status, "detail_requested(org.example.Viewer) on search")
        install = find(app, "Install", button)
        click(install)
        wait_for_name(status, "install_requested(org.example.Viewer) on search")

        # The home page's cards and tiles.
        press(home)
        wait_for_name(status, "home_clicked on home")
        press(find(app, "Calculator", button))
        wait_for_name(status, "detail_requested(org.example.App4) on home")
        press(find(app, "Developer Tools", button))
        wait_for_name(status, "category_selected(Development) on home")
        print("ok")
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()


if __name__ == "__main__":
    main()
