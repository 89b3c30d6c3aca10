#!/usr/bin/python3
"""The downloads and updates page as a user meets it: the real vorel-daemon and vorel-frontend on a
private session bus and their own X server, with the Flatpak fixture repository served over
throttled loopback HTTP as the user's remote "test" (a file:// remote reports no progress).

- The top bar's "Downloads & Updates" opens the page (empty state, "Check for Updates").
- An install of the fixture's large app shows in "Active (1)" with rising percentages; Cancel stops
  it: the row ends "Failed" with "Cancelled" under "Completed", and the app is not installed.
- Clear All empties the Completed section.
- A second version of Hello makes "Updates Available (1)" appear, with the count on the top bar's
  button; Update applies it (checked with `flatpak --user list`).
- Second versions of Editor and Player: "Update All" makes exactly two UpdatePackage calls (read
  from the daemon's log) and applies both.

Screenshots of the page go into the screenshot folder.

usage: downloads_end_to_end_test.py <vorel-daemon> <vorel-frontend> <make-repo> <screenshots>
Exit code 77 = skipped (no X server binary, xdotool, ImageMagick or AT-SPI bindings)."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desktop_session  # noqa: E402
import throttled_http  # noqa: E402
import window_driver as driver  # noqa: E402
from desktop_session import arguments, installed_apps, require_tools, throw_away  # noqa: E402

LARGE_ID = "org.test.Large"
LARGE_NAME = "Large App"
# 6 MiB at 128 KiB/s: most of a minute of download, long enough to watch it and cancel it.
LARGE_MIB = 6
RATE = 128 * 1024


require_tools("Xvfb", "xdotool", "import", "dbus-daemon", "flatpak", "gdbus")


def versions(session):
    out = session.run("flatpak", "--user", "list", "--app",
                      "--columns=application,version").stdout
    return dict(line.split("\t")[:2] for line in out.splitlines() if "\t" in line)


def count_log(path, prefix):
    with open(path, encoding="utf-8", errors="replace") as f:
        return sum(1 for line in f if prefix in line)


class Window(desktop_session.Window):
    def click_text(self, text, timeout=60):
        """Clicks the middle of a text: the page's own buttons expose their label as text."""
        driver.click(self.text(text, timeout), self.env)

    def open_downloads(self):
        button = driver.wait_node(self.app, "the top bar's downloads button",
                                  driver.button("Downloads & Updates"))
        driver.click(button, self.env)
        self.text("Downloads")

    def badge(self):
        """The count on the top bar's downloads button, or None without one."""
        button = driver.find_node(self.app, driver.button("Downloads & Updates"))
        if button is None:
            return None
        node = driver.find_node(button, lambda n: re.fullmatch(r"\d+", n.get_name() or ""))
        return None if node is None else node.get_name()

    def wait_badge(self, value, timeout=60):
        driver.wait_for(f"the updates badge to read {value!r}",
                        lambda: True if self.badge() == value else None, timeout)

    def search_and_install(self, text, name):
        field = driver.wait_node(self.app, "the search field",
                                 driver.named("Search for applications..."))
        driver.click(field, self.env)
        driver.type_text(text, self.env)
        driver.wait_typed(field, text)
        driver.key("Return", self.env)
        row = driver.wait_node(self.app, f"the {name} row", driver.list_item(name))
        driver.click(driver.wait_node(row, "its Install button", driver.button("Install"), 10),
                     self.env)


def main():
    daemon, frontend, make_repo, shots = arguments(__doc__, 4)
    os.makedirs(shots, exist_ok=True)
    with throw_away("vorel-downloads-e2e-") as session:
        # The first versions come in fast from the folder; then the remote moves to the
        # throttled server, which everything the window starts downloads from.
        fixture = session.add_fixture_remote(make_repo, "--large", str(LARGE_MIB))
        session.run("flatpak", "--user", "install", "-y", "--noninteractive", "test",
                    "org.test.Hello", "org.test.Editor", "org.test.Player")
        base = throttled_http.serve(fixture, RATE)
        session.run("flatpak", "--user", "remote-modify", "--url=" + base + "/repo", "test")
        session.run("flatpak", "--user", "update", "--appstream", "test")
        assert LARGE_ID not in installed_apps(session)

        session.start_desktop()

        daemon_log = os.path.join(session.root, "daemon.log")
        daemon_process = session.start_daemon(daemon, daemon_log)

        window = Window(session, frontend)

        # The page from the top bar: nothing to show yet, and no updates badge.
        window.open_downloads()
        window.text("No active downloads")
        window.text("Installs and updates will appear here")
        window.text("Check for Updates", timeout=120)
        assert window.badge() is None, f"a badge reads {window.badge()!r} with no updates"
        window.screenshot(os.path.join(shots, "downloads-empty.png"))

        # An install runs with rising percentages, then Cancel stops it.
        window.search_and_install("Large", LARGE_NAME)
        window.open_downloads()
        window.text("Active (1)", timeout=120)
        window.text(LARGE_NAME)
        window.text("Installing")
        # The row is updated in place, so the one text read again and again follows it.
        status = driver.wait_node(window.app, "the row's percentage", lambda n: re.fullmatch(
            r"\d+%", n.get_name() or ""), 60)
        seen = []

        def rising():
            status.clear_cache()
            name = status.get_name() or ""
            if re.fullmatch(r"\d+%", name):
                value = int(name[:-1])
                if not seen or value != seen[-1]:
                    seen.append(value)
            # libflatpak reports a pull in a few steps (this fixture: 0, about 85, 100).
            return True if len(seen) >= 2 and 0 < seen[-1] < 100 else None

        try:
            driver.wait_for("the row's percentage to rise", rising, 180)
        except AssertionError:
            with open(daemon_log, encoding="utf-8", errors="replace") as f:
                tail = f.read()[-3000:]
            raise AssertionError(f"the percentages seen were {seen}; the daemon said:\n{tail}")
        assert seen == sorted(seen), f"percentages went back: {seen}"
        print(f"percentages seen: {seen}")
        window.screenshot(os.path.join(shots, "downloads-active.png"))
        window.click_text("Cancel")
        window.text("Completed (1)", timeout=60)
        window.text("Failed")
        window.text("Cancelled")
        window.gone("Active (1)")
        window.screenshot(os.path.join(shots, "downloads-cancelled.png"))

        window.click_text("Clear All")
        window.gone("Completed (1)")
        window.text("No active downloads")

        # A second version of Hello: one update, shown on the page and on the top bar.
        subprocess.run([make_repo, fixture, "--update", "org.test.Hello"], check=True,
                       stdout=subprocess.DEVNULL)
        window.click_text("Check for Updates")
        window.text("Updates Available (1)", timeout=180)
        window.text("Hello")
        window.wait_badge("1")
        window.screenshot(os.path.join(shots, "downloads-updates.png"))
        before = count_log(daemon_log, "UpdatePackage: ")
        window.click_text("Update")
        window.text("Updated Hello.", timeout=240)
        window.gone("Updates Available (1)")
        window.wait_badge(None)
        assert versions(session).get("org.test.Hello") == "2.0", versions(session)
        assert count_log(daemon_log, "UpdatePackage: ") == before + 1

        # Two updates at once: Update All asks for each exactly once.
        subprocess.run([make_repo, fixture, "--update", "org.test.Editor", "--update",
                        "org.test.Player"], check=True, stdout=subprocess.DEVNULL)
        window.click_text("Check for Updates", timeout=120)
        window.text("Updates Available (2)", timeout=180)
        window.wait_badge("2")
        before = count_log(daemon_log, "UpdatePackage: ")
        window.click_text("Update All")
        driver.wait_for("both updates to be applied", lambda: True if (
            versions(session).get("org.test.Editor") == "2.0"
            and versions(session).get("org.test.Player") == "2.0") else None, 300)
        window.gone("Updates Available (2)", timeout=120)
        window.gone("Updates Available (1)", timeout=120)
        window.text("Completed (3)", timeout=120)
        window.wait_badge(None)
        calls = count_log(daemon_log, "UpdatePackage: ") - before
        assert calls == 2, f"Update All made {calls} UpdatePackage calls"
        window.screenshot(os.path.join(shots, "downloads-updated.png"))

        # Long after its cancel, the large app is still not installed.
        assert LARGE_ID not in installed_apps(session), "the cancelled install went through"
        window.close()

        session.stop_daemon(daemon_process)
        print("ok")


if __name__ == "__main__":
    main()
