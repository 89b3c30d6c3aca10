#!/usr/bin/python3
"""The pages that vorel-frontend opens for what it is given on its command line, with the real
vorel-daemon on a private session bus, an own X server and a throw-away home whose Flatpak
installation knows the fixture repository as "test":

- a "flatpak+http://" reference served from loopback: the confirmation page shows the reference's
  title, id and repository; Install installs the application (checked with `flatpak --user list`);
- "./some.AppImage" and "./hello_1.0_amd64.deb", relative to the program's working folder: the
  install-file page for each kind (the package file finds the fixture's Hello as its Flathub
  alternative, whose button leaves for its detail page); Install sends the file's absolute path to
  the daemon, which logs it (its AppImage and native sources refuse the file, which is not what is
  looked at here);
- the settings page: a stored "Lutris" preference is shown and survives Save unchanged; choosing
  Native and ticking the native list, then Save, writes both into settings.toml.

Screenshots of the three pages go into the screenshot folder.

usage: install_pages_end_to_end_test.py <vorel-daemon> <vorel-frontend> <make-repo> <screenshots>
Exit code 77 = skipped (no X server binary, xdotool, ImageMagick, gpg or AT-SPI bindings)."""

import functools
import http.server
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop_session  # noqa: E402
import window_driver as driver  # noqa: E402
from desktop_session import arguments, installed_apps, require_tools, throw_away  # noqa: E402

APP_ID = "org.test.Hello"
APP_NAME = "Hello"


require_tools("Xvfb", "xdotool", "import", "dbus-daemon", "flatpak", "gdbus", "gpg")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    """Serves folder on a free loopback port until the process ends; returns the base URL."""
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(QuietHandler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"http://127.0.0.1:{server.server_address[1]}"


class Frontend(desktop_session.Window):
    """One run of vorel-frontend with the given arguments and working folder."""

    def absent(self, name):
        assert driver.find_node(self.app, driver.named(name)) is None, f"{name!r} is shown"


def wait_log(log_path, line, timeout=60):
    def probe():
        with open(log_path, encoding="utf-8", errors="replace") as f:
            return True if line in f.read() else None

    driver.wait_for(f"the daemon's log line {line!r}", probe, timeout)


def wait_file(path, text, timeout=10):
    def probe():
        try:
            with open(path, encoding="utf-8") as f:
                return True if f.read() == text else None
        except OSError:
            return None

    try:
        driver.wait_for(f"{path} to read {text!r}", probe, timeout)
    except AssertionError:
        content = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        raise AssertionError(f"{path} reads {content!r}, not {text!r}") from None


def flatpak_reference(session, frontend, base_url, fixture, shots):
    url = f"{base_url}/{APP_ID}.flatpakref"
    window = Frontend(session, frontend, ["flatpak+" + url])
    window.text("Install Application")
    window.text(APP_NAME)  # the reference's Title=
    window.text(APP_ID)  # its Name=
    window.text("Contains repository")
    window.text("file://" + os.path.join(fixture, "repo"))  # its Url=
    window.button("Cancel")
    window.screenshot(os.path.join(shots, "install-flatpakref.png"))
    assert APP_ID not in installed_apps(session)
    window.click("Install")
    window.text(f"Installed {APP_NAME}.", timeout=240)
    assert APP_ID in installed_apps(session), "the app is not installed after Install"
    window.close()


def package_files(session, frontend, daemon_log, shots):
    work = os.path.join(session.root, "downloads")
    os.makedirs(work)
    for name in ("some.AppImage", "hello_1.0_amd64.deb"):
        with open(os.path.join(work, name), "wb") as f:
            f.write(b"not really a package\n")

    window = Frontend(session, frontend, ["./some.AppImage"], cwd=work)
    window.text("Install AppImage")
    window.text("some.AppImage")
    window.button("Cancel")
    window.absent("Install via Distrobox")
    window.absent("Searching for Flathub alternative...")
    window.screenshot(os.path.join(shots, "install-file-appimage.png"))
    window.click("Install as AppImage")
    wait_log(daemon_log, "InstallPackage: " + os.path.join(work, "some.AppImage"))
    # Moved into the AppImage folder and integrated (it cannot unpack itself, so it keeps the
    # name of its file).
    window.text("Installed some.AppImage.")
    assert not os.path.exists(os.path.join(work, "some.AppImage"))
    window.close()

    window = Frontend(session, frontend, ["./hello_1.0_amd64.deb"], cwd=work)
    window.text("Install Package")
    window.text("hello_1.0_amd64.deb")
    window.button("Install via Distrobox")
    # The daemon's catalogue names the fixture's Hello for the package name "hello".
    window.button(f"Install {APP_NAME} from Flathub instead")
    window.absent("Searching for Flathub alternative...")
    window.absent("Install as AppImage")
    window.screenshot(os.path.join(shots, "install-file-package.png"))
    window.click("Install via Distrobox")
    wait_log(daemon_log, "InstallPackage: " + os.path.join(work, "hello_1.0_amd64.deb"))
    window.text("Operation failed.")
    window.close()

    # The Flathub button leaves the page for the alternative's detail page instead.
    window = Frontend(session, frontend, ["./hello_1.0_amd64.deb"], cwd=work)
    window.click(f"Install {APP_NAME} from Flathub instead")
    driver.wait_gone(window.app, "the install-file page", driver.button("Install via Distrobox"))
    window.close()


def settings(session, frontend, shots):
    path = os.path.join(session.env["XDG_CONFIG_HOME"], "vorel", "settings.toml")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write('preferred_provider = "Lutris"\nignore_native_preference = false\n')
    env = session.env
    window = Frontend(session, frontend, [])
    window.click("Settings")
    window.text("Preferred provider:")
    window.text("Ignore native preference list:")
    combo = driver.wait_node(window.app, "the provider choice",
                             driver.named("Lutris", driver.Atspi.Role.COMBO_BOX))
    window.screenshot(os.path.join(shots, "settings.png"))

    # Unchanged, the stored preference is written back as it is.
    os.remove(path)
    window.click("Save")
    wait_file(path, 'preferred_provider = "Lutris"\nignore_native_preference = false\n')

    # The list offers Flatpak and Native: open it and click Native.
    driver.click(combo, env)
    driver.wait_node(window.app, "the provider list to open",
                     driver.named("Flatpak", driver.Atspi.Role.MENU_ITEM), 10)
    native = driver.wait_node(window.app, "the Native entry",
                              driver.named("Native", driver.Atspi.Role.MENU_ITEM), 10)
    assert driver.find_node(window.app, driver.named("Lutris", driver.Atspi.Role.MENU_ITEM)) \
        is None, "the list offers Lutris"
    driver.click(native, env)
    driver.wait_node(window.app, "the provider choice to read Native",
                     driver.named("Native", driver.Atspi.Role.COMBO_BOX), 10)
    check = driver.wait_node(window.app, "the native list check box",
                             lambda node: node.get_role() == driver.Atspi.Role.CHECK_BOX, 10)
    driver.click(check, env)
    driver.wait_for("the check box to be ticked",
                    lambda: True if check.get_state_set().contains(driver.Atspi.StateType.CHECKED)
                    else None, 10)
    window.click("Save")
    wait_file(path, 'preferred_provider = "Distrobox"\nignore_native_preference = true\n')
    window.close()

    # The next start shows the saved choice.
    window = Frontend(session, frontend, [])
    window.click("Settings")
    driver.wait_node(window.app, "the provider choice", driver.named(
        "Native", driver.Atspi.Role.COMBO_BOX))
    window.close()


def main():
    daemon, frontend, make_repo, shots = arguments(__doc__, 4)
    os.makedirs(shots, exist_ok=True)
    with throw_away("vorel-install-e2e-") as session:
        daemon_log = os.path.join(session.root, "daemon.log")
        try:
            # Signed: the remote that the reference adds checks signatures with the key it
            # carries.
            fixture = session.add_fixture_remote(make_repo, "--gpg", "--flatpakref", APP_ID)
            base_url = serve(fixture)

            session.start_desktop()
            daemon_process = session.start_daemon(daemon, daemon_log)

            flatpak_reference(session, frontend, base_url, fixture, shots)
            package_files(session, frontend, daemon_log, shots)
            settings(session, frontend, shots)

            session.stop_daemon(daemon_process)
            print("ok")
        except AssertionError:
            if os.path.exists(daemon_log):
                with open(daemon_log, errors="replace") as log:
                    print("--- daemon log ---\n" + log.read()[-4000:])
            raise


if __name__ == "__main__":
    main()
