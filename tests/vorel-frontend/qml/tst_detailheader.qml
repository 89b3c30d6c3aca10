import QtQuick
import QtQuick.Controls
import QtTest
import Vorel
import VorelTest

VorelTestCase {
    id: testCase
    name: "DetailHeader"
    when: windowShown
    visible: true
    width: 1000
    height: 400

    Component {
        id: headerComponent
        DetailHeader {
            width: 1000
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function record(fields) {
        const r = { flatpakId: "", nativeId: "", lutrisId: "", flatpakInstalled: false,
                    nativeInstalled: false, lutrisInstalled: false, name: "", shortName: "",
                    icon: "", summary: "", description: "", homepage: "", version: "",
                    license: "", ageRating: "", verified: false }
        for (const key in fields)
            r[key] = fields[key]
        return r
    }

    function make(fields, props) {
        const initial = { detail: record(fields) }
        for (const key in props)
            initial[key] = props[key]
        const h = createTemporaryObject(headerComponent, testCase, initial)
        waitForRendering(h)
        return h
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase,
                                     { target: target, signalName: signalName })
    }

    function colorsEqual(a, b) {
        return Qt.colorEqual(a, b)
    }

    // Every row of the selection table: which id the button acts on, by the ids present and the
    // preferred provider. Each source's installed flag is set differently so that the text shows
    // which package was chosen.
    function test_selection_data() {
        const F = "org.example.App", N = "distrobox:vorel-debian:app:deb", L = "lutris:app"
        return [
            { tag: "lutris preferred with lutris and flatpak", f: F, n: "", l: L,
              pref: "Lutris", acts: L },
            { tag: "lutris preferred with all three", f: F, n: N, l: L, pref: "Lutris", acts: L },
            { tag: "lutris preferred without lutris id", f: F, n: N, l: "", pref: "Lutris",
              acts: F },
            { tag: "native preferred with native", f: F, n: N, l: "", pref: "Native", acts: N },
            { tag: "native preferred with all three", f: F, n: N, l: L, pref: "Native", acts: N },
            { tag: "native preferred without native", f: F, n: "", l: L, pref: "Native",
              acts: F },
            { tag: "flatpak preferred", f: F, n: N, l: L, pref: "Flatpak", acts: F },
            { tag: "appimage preferred", f: F, n: N, l: L, pref: "AppImage", acts: F },
            { tag: "lower-case lutris is not Lutris", f: F, n: "", l: L, pref: "lutris",
              acts: F },
            { tag: "native only", f: "", n: N, l: "", pref: "Flatpak", acts: N },
            { tag: "native only, lutris preferred", f: "", n: N, l: "", pref: "Lutris", acts: N },
            { tag: "lutris only", f: "", n: "", l: L, pref: "Native", acts: L },
            { tag: "native and lutris, lutris preferred", f: "", n: N, l: L, pref: "Lutris",
              acts: L },
            { tag: "native and lutris, native preferred", f: "", n: N, l: L, pref: "Native",
              acts: N },
            { tag: "native and lutris, flatpak preferred", f: "", n: N, l: L, pref: "Flatpak",
              acts: "" },
            { tag: "no ids", f: "", n: "", l: "", pref: "Lutris", acts: "" },
        ]
    }

    function test_selection(data) {
        // Only the chosen package is installed, except the Flatpak one when nothing is chosen.
        const installedOf = { }
        installedOf[data.f] = "flatpakInstalled"
        installedOf[data.n] = "nativeInstalled"
        installedOf[data.l] = "lutrisInstalled"
        const fields = { flatpakId: data.f, nativeId: data.n, lutrisId: data.l }
        const h = make(fields, { preferredProvider: data.pref })
        const button = child(h, "actionButton")
        compare(h.selectedId, data.acts)
        compare(button.text, "Install")
        compare(button.enabled, data.acts !== "")

        if (data.acts !== "") {
            // Installing the chosen package, and only that, turns the button into Remove.
            const installed = record(fields)
            installed[installedOf[data.acts]] = true
            h.detail = installed
            compare(button.text, "Remove")
            const removes = spy(h, "removeRequested")
            const installs = spy(h, "installRequested")
            mouseClick(button)
            compare(removes.count, 1)
            compare(removes.signalArguments[0][0], data.acts)
            compare(installs.count, 0)
            // Every other package installed, the chosen one not: Install for the chosen id.
            const others = record(fields)
            for (const key of ["flatpakInstalled", "nativeInstalled", "lutrisInstalled"])
                others[key] = key !== installedOf[data.acts]
            h.detail = others
            compare(button.text, "Install")
            mouseClick(button)
            compare(installs.count, 1)
            compare(installs.signalArguments[0][0], data.acts)
        } else {
            // Nothing to act on: a click does nothing, and the text follows the Flatpak flag.
            const installs = spy(h, "installRequested")
            const removes = spy(h, "removeRequested")
            mouseClick(button)
            compare(installs.count + removes.count, 0)
            const flagged = record(fields)
            flagged.flatpakInstalled = true
            flagged.nativeInstalled = false
            h.detail = flagged
            compare(button.text, "Remove")
            verify(!button.enabled)
        }
    }

    function test_busy_shows_working_and_blocks_the_button() {
        const h = make({ flatpakId: "org.example.App", flatpakInstalled: true },
                       { busy: true })
        const button = child(h, "actionButton")
        compare(button.text, "Working...")
        verify(!button.enabled)
        const removes = spy(h, "removeRequested")
        const installs = spy(h, "installRequested")
        mouseClick(button)
        compare(removes.count + installs.count, 0)
        // The install has finished and the page was reloaded with the package installed.
        h.busy = false
        compare(button.text, "Remove")
        verify(button.enabled)
        h.detail = record({ flatpakId: "org.example.App" })
        compare(button.text, "Install")
        h.busy = true
        compare(button.text, "Working...")
    }

    function test_back_button_fires_once_and_hovers() {
        const h = make({ name: "App" })
        const back = child(h, "backButton")
        compare(back.x, 20)
        compare(back.y, 20)
        compare(back.height, 28)
        compare(back.radius, 6)
        verify(colorsEqual(back.color, "#00000000"))
        verify(colorsEqual(back.border.color, "#25808080"))
        const backs = spy(h, "backRequested")
        mouseMove(back, back.width / 2, back.height / 2)
        tryVerify(() => colorsEqual(back.color, "#18808080"))
        verify(colorsEqual(back.border.color, "#35808080"))
        mouseClick(back)
        compare(backs.count, 1)
        mouseMove(h, 500, 300)
        tryVerify(() => colorsEqual(back.color, "#00000000"))
        compare(back.Accessible.name, "Back")
    }

    function test_layout_heights_and_elided_name() {
        const h = make({ name: "A very long application name ".repeat(8), shortName: "Short",
                         flatpakId: "org.example.App" })
        compare(h.implicitHeight, 177)
        const frame = child(h, "iconFrame")
        compare(frame.width, 96)
        compare(frame.y, 60)
        const name = child(h, "nameText")
        verify(name.truncated, "the name is elided on one line")
        compare(name.lineCount, 1)
        const info = child(h, "infoColumn")
        compare(info.x, 20 + 96 + 20)
        verify(info.x + info.width <= child(h, "actionButton").mapToItem(h, 0, 0).x - 20 + 0.5)
        // No badges: the badge row keeps only its top padding.
        compare(child(h, "badgeRow").height, 4)
        compare(child(h, "divider").y, h.height - 1)
    }

    // A name with line breaks is one line, cut at the column's end; so is the short name, which
    // is often the package's name again. The header keeps its height.
    function test_name_with_line_breaks_is_one_line_data() {
        return [
            { tag: "three lines", name: "Notes\nfor the\ndesk", first: "Notes", truncated: false },
            { tag: "carriage returns", name: "Notes\r\n\r\nmore", first: "Notes",
              truncated: false },
            { tag: "long first line", name: "Notes ".repeat(60) + "\nmore", first: "Notes Notes",
              truncated: true },
        ]
    }

    function test_name_with_line_breaks_is_one_line(data) {
        const h = make({ name: data.name, shortName: data.name.substring(0, 40),
                         flatpakId: "org.example.Notes" })
        const name = child(h, "nameText")
        const shortName = child(h, "shortNameText")
        compare(shortName.lineCount, 1)
        verify(shortName.text.startsWith(data.first), shortName.text)
        compare(name.lineCount, 1)
        verify(name.text.startsWith(data.first), name.text)
        compare(name.truncated, data.truncated)
        verify(name.contentWidth <= child(h, "infoColumn").width + 0.5)
        compare(h.implicitHeight, 177)
        compare(name.Accessible.name, name.text)
    }

    function badge(h, name) {
        const slot = child(h, name)
        return slot.active ? slot.item : null
    }

    function test_badges_and_mark_follow_the_record() {
        const h = make({ version: "1.2.3", license: "MIT", ageRating: "12+", verified: true,
                         shortName: "App" })
        const version = badge(h, "versionBadge")
        const license = badge(h, "licenseBadge")
        const rating = badge(h, "ageRatingBadge")
        compare(version.text, "1.2.3")
        compare(license.text, "MIT")
        compare(rating.text, "12+")
        verify(colorsEqual(license.color, "#3b82f6"))
        verify(colorsEqual(rating.color, "#f97316"))
        verify(colorsEqual(version.color, Theme.fade(Theme.foreground, 0.7)))
        // Left to right: version, licence, age rating.
        verify(child(h, "versionBadge").x < child(h, "licenseBadge").x)
        verify(child(h, "licenseBadge").x < child(h, "ageRatingBadge").x)
        compare(version.height, 18)
        const mark = child(h, "verifiedMark")
        verify(mark.active)
        compare(mark.width, 14)
        compare(mark.height, 14)
        verify(String(mark.item.source).indexOf("0d6efd/qrc/qt/qml/Vorel/images/verified.svg") > 0,
               String(mark.item.source))
        tryCompare(mark.item, "status", Image.Ready)
        verify(mark.x >= child(h, "shortNameText").width + 6 - 0.5)

        // An empty version: the licence badge closes up to the left.
        h.detail = record({ license: "MIT" })
        compare(child(h, "versionBadge").active, false)
        compare(child(h, "ageRatingBadge").active, false)
        compare(child(h, "verifiedMark").active, false)
        tryCompare(child(h, "licenseBadge"), "x", 0)
        // A long licence is never shortened.
        h.detail = record({ license: "GPL-3.0-or-later AND LGPL-2.1-only AND MIT AND BSD-3-Clause" })
        const wide = badge(h, "licenseBadge")
        compare(wide.width, wide.implicitWidth)
        verify(wide.width > 200)
    }

    function test_age_rating_colours_data() {
        return [
            { tag: "18+", rating: "18+", color: "#ef4444" },
            { tag: "12+", rating: "12+", color: "#f97316" },
            { tag: "7+", rating: "7+", color: "#eab308" },
            { tag: "All ages", rating: "All ages", color: "" },
            { tag: "18+ with a space", rating: "18+ ", color: "" },
            { tag: "unknown", rating: "PEGI 16", color: "" },
        ]
    }

    function test_age_rating_colours(data) {
        const h = make({ ageRating: data.rating })
        const rating = badge(h, "ageRatingBadge")
        compare(rating.text, data.rating)
        const expected = data.color !== "" ? data.color : Theme.fade(Theme.foreground, 0.6)
        verify(colorsEqual(rating.color, expected), String(rating.color))
    }

    function test_palette_switch_recolours_only_the_palette_badges() {
        fixture.usePalette("light")
        const h = make({ version: "2.0", license: "MIT", ageRating: "All ages", verified: true,
                         shortName: "App" })
        // Kept as text: a colour read from a property follows the property.
        const before = String(badge(h, "versionBadge").color)
        const rated = String(badge(h, "ageRatingBadge").color)
        fixture.usePalette("dark")
        tryVerify(() => String(badge(h, "versionBadge").color) !== before,
                  5000, "the version badge follows the palette")
        verify(String(badge(h, "ageRatingBadge").color) !== rated)
        verify(colorsEqual(badge(h, "versionBadge").color, Theme.fade(Theme.foreground, 0.7)))
        verify(colorsEqual(badge(h, "licenseBadge").color, "#3b82f6"))
        verify(String(child(h, "verifiedMark").item.source).indexOf("0d6efd") > 0)
        fixture.usePalette("start")
    }

    // The version badge keeps to one line and to half the text column; the licence and age
    // rating badges after it stay in sight.
    function test_version_badge_keeps_to_one_line_data() {
        return [
            { tag: "short", version: "1.2.3", elided: false },
            { tag: "500 characters", version: "1234567890".repeat(50), elided: true },
            { tag: "line breaks", version: "2.0\nbeta\r\nbuild 7\n\n", elided: true },
        ]
    }

    function test_version_badge_keeps_to_one_line(data) {
        const h = make({ version: data.version, license: "MIT", ageRating: "12+",
                         name: "Notes", flatpakId: "org.example.Notes" })
        const version = badge(h, "versionBadge")
        const label = child(version, "label")
        const info = child(h, "infoColumn")
        compare(version.height, 18)
        compare(label.lineCount, 1)
        verify(label.contentHeight <= 18, "label height " + label.contentHeight)
        compare(version.text !== data.version, data.elided)
        if (data.elided)
            verify(version.text.endsWith("\u2026"), version.text)
        verify(version.width <= info.width / 2 + 0.5, "version badge width " + version.width)
        const rating = child(h, "ageRatingBadge")
        verify(rating.x + rating.width <= info.width + 0.5, "the age rating badge is in sight")
        compare(badge(h, "licenseBadge").width, badge(h, "licenseBadge").implicitWidth)
        compare(child(h, "nameText").text, "Notes")
        compare(h.implicitHeight, 177)
    }
}
