#!/usr/bin/python3
"""The detail page as a user meets it, end to end: the real vorel-daemon and vorel-frontend on one
private session bus and their own X server, with the Flatpak fixture repository served over HTTP
from 127.0.0.1 (each request a little delayed, so that an install lasts long enough to be seen)
and the fixture's screenshots served by the same loopback server. The window is driven over
AT-SPI and real mouse clicks: search for Hello, open its detail page from the result, install it
from there (the button reads "Working..." and then "Remove"), open a screenshot in the lightbox,
step and close it; then leave through Settings and the two Back buttons.

Screenshots of the detail page and of the lightbox, light and dark, are written into the
screenshot folder for a reviewer to look at; each must show something, and the pages must be light
or dark as the desktop's colours are (the dark lightbox too).

usage: detail_end_to_end_test.py <vorel-daemon> <vorel-frontend> <make-repo> <screenshot folder>
Exit code 77 = skipped (no X server binary, xdotool, ImageMagick or AT-SPI bindings)."""

import http.server
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end_test as e2e  # noqa: E402  (skips when its tools are missing)
from end_to_end_test import driver  # noqa: E402
from desktop_session import arguments, installed_apps, throw_away  # noqa: E402

APP_ID = e2e.APP_ID
APP_NAME = e2e.APP_NAME
SHOTS = ("hello-1.png", "hello-2.png")
# Per-request delay of the repository: an install makes dozens of requests.
REPO_DELAY = 0.1


def make_screenshot(path, colour, label):
    size = "1280x720"
    font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
    args = ["/usr/bin/convert", "-size", size, f"gradient:{colour}-black"]
    if os.path.exists(font):
        args += ["-font", font, "-fill", "white", "-gravity", "center", "-pointsize", "220",
                 "-annotate", "0", label]
    subprocess.run(args + [path], check=True)


class Loopback:
    """HTTP on 127.0.0.1: /repo/... from the fixture's repository, /screenshots/... from a
    folder; counts every request by path."""

    def __init__(self, repo, screenshots):
        self.counts = {}
        self.lock = threading.Lock()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                with owner.lock:
                    owner.counts[path] = owner.counts.get(path, 0) + 1
                if path.startswith("/repo/"):
                    time.sleep(REPO_DELAY)
                    local = os.path.join(repo, path[len("/repo/"):])
                elif path.startswith("/screenshots/"):
                    local = os.path.join(screenshots, os.path.basename(path))
                else:
                    local = None
                if not local or ".." in path or not os.path.isfile(local):
                    self.send_error(404)
                    return
                with open(local, "rb") as f:
                    body = f.read()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def start(self):
        self.thread.start()

    def count(self, path):
        with self.lock:
            return self.counts.get(path, 0)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def detail_page(window):
    return driver.wait_node(window.app, "the detail page",
                            driver.named("Application details"), 60)


def open_detail(window):
    """From a search for Hello to its detail page; returns the page's action button."""
    row = window.search(APP_NAME)
    # The row's own press action, as a screen reader sends it: the same as a click on the row.
    driver.press(row)
    page = detail_page(window)
    driver.wait_node(page, "the Back button", driver.button("Back"))
    driver.wait_node(page, "the application's name", driver.named(APP_NAME))
    return action_button(window)


def action_button(window, labels=("Install", "Remove")):
    def probe():
        page = driver.find_node(window.app, driver.named("Application details"))
        if page is None:
            return None
        for label in labels:
            found = driver.find_node(page, driver.button(label))
            if found is not None:
                return found
        return None

    return driver.wait_for(f"the detail page's {' or '.join(labels)} button", probe, 60)


def wait_slides(window, server):
    page = detail_page(window)
    slides = [driver.wait_node(page, f"screenshot {i + 1} in the carousel",
                               driver.button(f"Screenshot {i + 1}"), 60)
              for i in range(len(SHOTS))]
    for shot in SHOTS:
        assert server.count("/screenshots/" + shot) >= 1, f"{shot} was never requested"
    return slides


def lightbox_arrow(window, glyph):
    """The lightbox's own round 48 px arrow: the carousel beneath has arrows of the same name."""
    def probe():
        for node in driver.walk(window.app):
            try:
                if node.get_name() != glyph or node.get_role() != driver.Atspi.Role.PUSH_BUTTON:
                    continue
                extents = node.get_component_iface().get_extents(driver.Atspi.CoordType.SCREEN)
                if extents.width == 48 and extents.height == 48:
                    return node
            except Exception:
                continue
        return None

    return driver.wait_for(f"the lightbox's {glyph} button", probe, 30)


def lightbox(window, slide, env, shot_path, step, look):
    """Opens the lightbox from a slide with a real click, photographs it (the picture must have
    the `look`), steps once with the arrow `step` (the lightbox stays open) and closes it."""
    driver.click(slide, env)
    close = driver.wait_node(window.app, "the lightbox's close button", driver.button("×"), 30)
    window.screenshot(shot_path, look)
    driver.click(lightbox_arrow(window, step), env)
    # Still open after the step: a shown arrow only steps. (A check that something does not
    # happen: it gives the window a moment to close the lightbox wrongly.)
    time.sleep(1)
    assert driver.find_node(window.app, driver.button("×")) is not None, "a step closed it"
    driver.click(close, env)
    driver.wait_gone(window.app, "the lightbox", driver.button("×"), 30)


def back_leaves_the_page(window, env):
    """Detail, Settings, Back, then Back on the detail page again: previous-page names the detail
    page itself by then, and Back goes home rather than nowhere. The same for Settings pressed on
    the Settings page."""
    def settings_back():
        return driver.wait_node(window.app, "the settings page's Back button",
                                driver.button("← Back"), 30)

    def home_page():
        driver.wait_node(window.app, "the home page's Popular grid", driver.button(APP_NAME), 30)

    settings_button = driver.wait_node(window.app, "the Settings button", driver.button("Settings"))
    driver.click(settings_button, env)
    driver.click(settings_back(), env)
    page = detail_page(window)
    driver.click(driver.wait_node(page, "the Back button", driver.button("Back")), env)
    driver.wait_gone(window.app, "the detail page", driver.named("Application details"), 30)
    home_page()

    driver.click(settings_button, env)
    settings_back()
    driver.click(settings_button, env)
    driver.click(settings_back(), env)
    driver.wait_gone(window.app, "the settings page", driver.button("← Back"), 30)
    home_page()


def main():
    daemon, frontend, make_repo, shots = arguments(__doc__, 4)
    os.makedirs(shots, exist_ok=True)
    server = None
    with throw_away("vorel-detail-e2e-") as session:
        try:
            pictures = os.path.join(session.root, "pictures")
            os.makedirs(pictures)
            for shot, colour, label in zip(SHOTS, ("steelblue", "seagreen"), ("1", "2")):
                make_screenshot(os.path.join(pictures, shot), colour, label)
            server = Loopback(os.path.join(session.root, "fixture", "repo"), pictures)
            server.start()
            base = f"http://127.0.0.1:{server.port}"
            # The address holds this run's port: a cached copy could never be used again.
            build_env = {k: v for k, v in os.environ.items() if k != "VOREL_FIXTURE_CACHE"}
            session.add_fixture_remote(make_repo, "--screenshots", base + "/screenshots",
                                       url=base + "/repo", build_env=build_env)
            assert APP_ID not in installed_apps(session)
            session.start_desktop()
            daemon_process = session.start_daemon(daemon)
            env = session.env

            # Light: open the page from a search, install from it, look at a screenshot.
            window = e2e.Window(session, frontend)
            action = open_detail(window)
            assert action.get_name() == "Install", f"the page offers {action.get_name()!r}"
            slides = wait_slides(window, server)
            window.screenshot(os.path.join(shots, "end-to-end-detail-light.png"), "light")

            driver.click(action, env)
            driver.wait_name(action, "Working...", timeout=30)
            window.screenshot(os.path.join(shots, "end-to-end-detail-working-light.png"),
                              "light")
            driver.wait_text(window.app, f"Installed {APP_NAME}.", timeout=240)
            # The page is loaded afresh and now offers removal of what it installed.
            action_button(window, ("Remove",))
            assert APP_ID in installed_apps(session), "the app is not installed after Install"

            slides = wait_slides(window, server)
            lightbox(window, slides[1], env, os.path.join(shots, "end-to-end-lightbox-light.png"),
                     "‹", "any")
            back_leaves_the_page(window, env)
            window.close()

            # Dark: the same page and lightbox under a dark desktop colour scheme, and they are
            # dark.
            window = e2e.Window(session, frontend, e2e.dark_desktop(session))
            action = open_detail(window)
            assert action.get_name() == "Remove", f"the installed app offers {action.get_name()!r}"
            slides = wait_slides(window, server)
            window.screenshot(os.path.join(shots, "end-to-end-detail-dark.png"), "dark")
            lightbox(window, slides[0], env, os.path.join(shots, "end-to-end-lightbox-dark.png"),
                     "›", "dark")
            window.close()

            session.stop_daemon(daemon_process)
            print("ok")
        finally:
            if server is not None:
                server.close()


if __name__ == "__main__":
    main()
