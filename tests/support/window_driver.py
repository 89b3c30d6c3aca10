#!/usr/bin/python3
"""Drives a running vorel-frontend window as a user would: finds its parts over AT-SPI by role and
name, clicks and types through the X server with xdotool and takes screenshots with ImageMagick.

The process's DISPLAY and DBUS_SESSION_BUS_ADDRESS must name the window's X server and session bus
before load_atspi() is called: the library reads them when it first connects. The window must run
with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.

As a command:
  window_driver.py screenshot-home <file.png> <card name> [timeout seconds]
waits until the window's home page shows a card of that name and saves a picture of the window."""

import subprocess
import sys
import time

TITLE = "Vorel Software"
APP = "vorel-frontend"

Atspi = None


def load_atspi():
    """Raises ImportError or ValueError when the AT-SPI bindings are missing."""
    global Atspi
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi as module

    Atspi = module
    # The library's own limit on a call into the window is under a second; a press that switches
    # pages answers only once the new page is built, which takes longer in a sanitizer build on a
    # busy machine. The waits on what the window shows bound the steps instead.
    Atspi.set_timeout(30000, 30000)


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    try:
        count = node.get_child_count()
    except Exception:  # a node may vanish while we walk
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def describe(node):
    try:
        return (node.get_role_name(), node.get_name())
    except Exception:
        return None


def wait_for(what, probe, timeout=60):
    """Polls probe until it returns something other than None."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = probe()
        if found is not None:
            return found
        time.sleep(0.2)
    raise AssertionError(f"timed out waiting for {what}")


def find_app(process=None, timeout=60, name=APP):
    def probe():
        if process is not None and process.poll() is not None:
            raise AssertionError(f"{name} ended with status {process.returncode}")
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == name:
                return app
        return None

    return wait_for(f"{name} on the accessibility bus", probe, timeout)


def find_node(root, match):
    for node in walk(root):
        try:
            node.clear_cache()
            if match(node):
                return node
        except Exception:
            continue
    return None


def named(name, role=None):
    return lambda node: node.get_name() == name and (role is None or node.get_role() == role)


def button(name):
    return named(name, Atspi.Role.PUSH_BUTTON)


def list_item(name):
    return named(name, Atspi.Role.LIST_ITEM)


def wait_node(root, what, match, timeout=60):
    return wait_for(what, lambda: find_node(root, match), timeout)


def wait_gone(root, what, match, timeout=60):
    wait_for(what, lambda: True if find_node(root, match) is None else None, timeout)


def wait_text(app, text, timeout=60):
    """Waits until some part of the window (the status line, a heading) reads text; returns it."""
    try:
        return wait_node(app, f"the text {text!r}", named(text), timeout)
    except AssertionError:
        seen = [d for d in map(describe, walk(app)) if d and d[1]]
        raise AssertionError(f"the text {text!r} never became readable; saw {seen}") from None


def wait_name(node, text, timeout=10):
    """Waits until node (the status line, once found) reads text. One node is read again and
    again: a walk over the whole tree can take longer than the wait on a busy machine."""
    deadline = time.time() + timeout
    name = None
    while time.time() < deadline:
        node.clear_cache()
        name = node.get_name()
        if name == text:
            return
        time.sleep(0.1)
    raise AssertionError(f"the text {text!r} never became readable; it reads {name!r}")


def wait_typed(field, text, timeout=10):
    """Waits until the text field holds text. Typed keys reach the window over X, a press over
    the bus: the window may handle the press first unless the keys are waited for."""
    deadline = time.time() + timeout
    typed = None
    while time.time() < deadline:
        field.clear_cache()
        typed = Atspi.Text.get_text(field, 0, -1)
        if typed == text:
            return
        time.sleep(0.1)
    raise AssertionError(f"the field never held {text!r}; it holds {typed!r}")


def run(*args, env=None):
    result = subprocess.run(list(args), env=env, capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(args)} failed: {result.stderr}")
    return result.stdout


def click(node, env=None):
    """A real mouse click in the middle of node. Controls buttons of this toolkit version do not
    act on the AT-SPI press action, so buttons are clicked."""
    extents = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
    x = extents.x + extents.width // 2
    y = extents.y + extents.height // 2
    run("xdotool", "mousemove", str(x), str(y), "click", "1", env=env)


def press(node):
    """The AT-SPI press action, as a screen reader sends it."""
    action = node.get_action_iface()
    assert action is not None and action.get_n_actions() > 0, f"{describe(node)} has no action"
    for i in range(action.get_n_actions()):
        if action.get_action_name(i) in ("press", "Press", "click"):
            action.do_action(i)
            return
    action.do_action(0)


def type_text(text, env=None, delay=30):
    run("xdotool", "type", "--delay", str(delay), text, env=env)


def key(name, env=None):
    run("xdotool", "key", name, env=env)


def window_id(env=None, timeout=60):
    def probe():
        result = subprocess.run(["xdotool", "search", "--name", f"^{TITLE}$"], env=env,
                                capture_output=True, text=True)
        ids = result.stdout.split()
        return ids[0] if ids else None

    return wait_for(f"a window titled {TITLE!r}", probe, timeout)


def screenshot(window, path, env=None, settle=1.5):
    # Lets icon loads and page switches that are still under way land before the picture.
    time.sleep(settle)
    run("import", "-window", window, path, env=env)


def brightness(path):
    """Mean and standard deviation of the picture's grey levels, each from 0 to 1."""
    out = run("/usr/bin/convert", path, "-colorspace", "Gray", "-format",
              "%[fx:mean] %[fx:standard_deviation]", "info:")
    mean, spread = (float(v) for v in out.split())
    return mean, spread


def check_look(path, look):
    """What a person would notice first: the picture shows something, and a "dark" one is dark,
    a "light" one light ("any": only that it shows something)."""
    mean, spread = brightness(path)
    assert spread > 0.02, f"{path} is blank (grey level spread {spread:.3f})"
    if look == "dark":
        assert mean < 0.35, f"{path} is not dark (mean grey level {mean:.3f})"
    elif look == "light":
        assert mean > 0.6, f"{path} is not light (mean grey level {mean:.3f})"
    elif look != "any":
        raise ValueError(f"unknown look {look!r}")


def main():
    if len(sys.argv) not in (4, 5) or sys.argv[1] != "screenshot-home":
        print(__doc__, file=sys.stderr)
        return 2
    path, card = sys.argv[2], sys.argv[3]
    timeout = float(sys.argv[4]) if len(sys.argv) == 5 else 120
    try:
        load_atspi()
    except (ImportError, ValueError) as error:
        print(f"no AT-SPI bindings: {error}", file=sys.stderr)
        return 1
    try:
        app = find_app(timeout=timeout)
        wait_node(app, f"the {card!r} card on the home page", button(card), timeout)
        screenshot(window_id(timeout=timeout), path)
    except AssertionError as error:
        print(error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
