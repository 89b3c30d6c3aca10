import QtQuick
import QtTest
import Vorel
import VorelTest

VorelTestCase {
    id: testCase
    name: "TopBar"
    when: windowShown
    visible: true
    width: 1000
    height: 100

    Component {
        id: barComponent
        TopBar {
            width: 1000
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase,
                                     { target: target, signalName: signalName })
    }

    // A bar laid out and drawn, so that positions and clicks land where they should.
    function makeBar(properties) {
        const bar = createTemporaryObject(barComponent, testCase, properties || {})
        waitForRendering(bar)
        return bar
    }

    function xIn(item, ancestor) {
        return item.mapToItem(ancestor, 0, 0).x
    }

    function test_row_geometry() {
        const bar = makeBar()
        compare(bar.height, 52)
        const row = child(bar, "row")
        compare(row.x, 12)
        compare(row.y, 8)
        compare(row.height, 34)
        const home = child(bar, "homeButton")
        compare(xIn(home, bar), 12)
        compare(home.width, 34)
        compare(home.height, 34)
        compare(home.radius, 6)
        const sep = child(bar, "separator1")
        compare(xIn(sep, bar), 54)
        compare(sep.width, 1)
        compare(sep.height, 34)
        compare(String(sep.color), "#35808080")
        const field = child(bar, "searchField")
        compare(xIn(field, bar), 63)
        compare(field.height, 34)
        compare(field.placeholderText, "Search for applications...")
        const search = child(bar, "searchButton")
        compare(xIn(search, bar), 63 + field.width + 8)
        const settings = child(bar, "settingsButton")
        compare(xIn(settings, bar) + 34, 1000 - 12)
        compare(child(bar, "installedButton").height, 34)
        const line = child(bar, "bottomLine")
        compare(line.y, 49)
        compare(line.height, 1)
        compare(line.width, 1000)
        compare(String(line.color), "#25808080")
        // The nine cells and eight gaps fill the row exactly.
        const downloads = child(bar, "downloadsButton")
        const used = 34 + 1 + field.width + 34 + 1 + child(bar, "installedButton").width
                     + downloads.width + 1 + 34 + 8 * 8
        fuzzyCompare(used, 1000 - 24, 1)
    }

    function test_narrow_window_shrinks_only_the_search_field() {
        const bar = makeBar()
        const downloads = child(bar, "downloadsButton")
        const installed = child(bar, "installedButton")
        const before = [downloads.width, installed.width]
        bar.width = 400
        waitForRendering(bar)
        compare(child(bar, "searchField").width, 160)
        compare(downloads.width, before[0])
        compare(installed.width, before[1])
        compare(child(bar, "homeButton").width, 34)
        verify(bar.minimumWidth > 160 + 34 * 3)
    }

    function test_icons_are_tinted_with_the_foreground() {
        const icon = fixture.icon()
        const bar = makeBar({ homeIcon: icon, searchIcon: icon, settingsIcon: "" })
        const image = child(child(bar, "homeButton"), "icon")
        compare(image.x, 9)
        compare(image.y, 9)
        compare(image.width, 16)
        compare(image.height, 16)
        const hex = String(Theme.foreground).substring(1)
        verify(String(image.source).startsWith("image://vorel/tint/" + hex + "/"), image.source)
        tryCompare(image, "status", Image.Ready)
        // An empty icon leaves the button blank but clickable.
        const settingsImage = child(child(bar, "settingsButton"), "icon")
        compare(String(settingsImage.source), "")
        const clicked = spy(bar, "settingsClicked")
        mouseClick(child(bar, "settingsButton"))
        compare(clicked.count, 1)
    }

    function test_buttons_report_their_clicks() {
        const bar = makeBar()
        const cases = [["homeButton", "homeClicked"], ["installedButton", "installedClicked"],
                       ["downloadsButton", "downloadsClicked"],
                       ["settingsButton", "settingsClicked"]]
        for (const c of cases) {
            const s = spy(bar, c[1])
            mouseClick(child(bar, c[0]))
            compare(s.count, 1, c[0])
        }
        // The badge and the margins of the downloads button are part of it.
        bar.updateCount = 4
        waitForRendering(bar)
        const s = spy(bar, "downloadsClicked")
        const badge = child(bar, "countBadge")
        mouseClick(badge)
        mouseClick(child(bar, "downloadsButton"), 3, 3)
        compare(s.count, 2)
    }

    function test_hover_background() {
        const bar = makeBar()
        const home = child(bar, "homeButton")
        compare(home.color.a, 0)
        mouseMove(home, 17, 17)
        tryCompare(home, "color", Theme.hover)
        const downloads = child(bar, "downloadsButton")
        mouseMove(downloads, 5, 5)
        tryCompare(downloads, "color", Theme.hover)
        compare(home.color.a, 0)
        compare(downloads.border.width, 1)
        compare(String(downloads.border.color), "#30808080")
    }

    function test_search_sends_the_text_unchanged_and_never_empty() {
        const bar = makeBar()
        const accepted = spy(bar, "searchAccepted")
        const field = child(bar, "searchField")
        field.forceActiveFocus()
        keyClick(Qt.Key_Return)
        mouseClick(child(bar, "searchButton"))
        compare(accepted.count, 0)

        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        compare(accepted.count, 1)
        compare(accepted.signalArguments[0][0], "  ")

        field.text = "vlc"
        field.forceActiveFocus()
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Enter)
        mouseClick(child(bar, "searchButton"))
        compare(accepted.count, 4)
        for (let i = 1; i < 4; ++i)
            compare(accepted.signalArguments[i][0], "vlc")
        compare(field.text, "vlc")
    }

    function test_count_badge_widths() {
        const bar = makeBar()
        const button = child(bar, "downloadsButton")
        const label = child(bar, "downloadsLabel")
        compare(label.font.pixelSize, 12)
        compare(button.height, 34)
        compare(button.radius, 6)
        const plain = label.implicitWidth + 20
        for (const count of [0, -3]) {
            bar.updateCount = count
            // Nothing changes on screen here, so no frame comes: wait for the row's layout.
            waitForItemPolished(button.parent)
            compare(child(bar, "countBadge"), null, "count " + count)
            compare(button.width, plain, "count " + count)
        }

        bar.updateCount = 5
        waitForRendering(bar)
        let badge = child(bar, "countBadge")
        verify(badge !== null)
        compare(badge.width, 16)
        compare(badge.height, 16)
        compare(badge.radius, 8)
        compare(String(badge.color), "#ef4444")
        compare(badge.mapToItem(button, 0, 0).y, 9)
        compare(badge.mapToItem(label, 0, 0).x, label.width + 5)
        compare(button.width, plain + 21)
        const text = child(badge, "countText")
        compare(text.text, "5")
        compare(String(text.color), "#ffffff")
        compare(text.font.pixelSize, 9)
        compare(text.font.weight, 700)
        compare(badge.Accessible.name, "5")

        bar.updateCount = 1234
        waitForRendering(bar)
        badge = child(bar, "countBadge")
        const digits = child(badge, "countText")
        compare(digits.text, "1234")
        verify(digits.implicitWidth + 8 > 16)
        compare(badge.width, digits.implicitWidth + 8)
        compare(button.width, plain + 5 + badge.width)

        bar.updateCount = 0
        waitForRendering(bar)
        compare(child(bar, "countBadge"), null)
        compare(button.width, plain)
    }

    function test_accessible_names() {
        const bar = makeBar()
        compare(child(bar, "homeButton").Accessible.name, "Home")
        compare(child(bar, "homeButton").Accessible.role, Accessible.Button)
        compare(child(bar, "searchButton").Accessible.name, "Search")
        compare(child(bar, "settingsButton").Accessible.name, "Settings")
        compare(child(bar, "downloadsButton").Accessible.name, "Downloads & Updates")
        compare(child(bar, "downloadsButton").Accessible.role, Accessible.Button)
        // The flat buttons take no keyboard focus; the field and "Installed" do.
        compare(child(bar, "homeButton").activeFocusOnTab, false)
        verify(child(bar, "searchField").activeFocusOnTab)
    }
}
