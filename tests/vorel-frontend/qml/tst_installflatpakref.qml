import QtQuick
import QtTest
import Vorel
import VorelTest

VorelTestCase {
    id: testCase
    name: "InstallFlatpakrefScreen"
    when: windowShown
    visible: true
    width: 900
    height: 560

    Component {
        id: screenComponent
        InstallFlatpakrefScreen {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    Component {
        id: imageComponent
        Image {}
    }

    function make(props) {
        return createTemporaryObject(screenComponent, testCase, props)
    }

    readonly property var order: ["heading", "titleLine", "nameLine", "warningRow", "urlLine",
                                  "installButton", "cancelButton"]

    function test_elements_in_order_with_their_texts_data() {
        return [
            { tag: "title and name", title: "Hello", name: "org.test.Hello",
              url: "https://dl.example.org/repo/" },
            // The controller puts the name in the title's place; the page shows what it gets.
            { tag: "everything empty", title: "", name: "", url: "" },
        ]
    }

    function test_elements_in_order_with_their_texts(data) {
        const screen = make({ title: data.title, name: data.name, url: data.url })
        compare(child(screen, "heading").text, "Install Application")
        compare(child(screen, "titleLine").text, data.title)
        compare(child(screen, "nameLine").text, data.name)
        compare(child(screen, "urlLine").text, data.url)
        compare(child(screen, "installButton").text, "Install")
        compare(child(screen, "cancelButton").text, "Cancel")
        const column = child(screen, "column")
        tryVerify(() => !isPolishScheduled(column))
        compare(column.x, 48)
        let previous = null
        for (const name of order) {
            const element = child(screen, name)
            verify(element.visible, name)
            compare(element.width, testCase.width - 96, name)
            // An empty line keeps its line of height, so the others stay where they are.
            verify(element.height > 0, name)
            if (previous)
                compare(element.y, previous.y + previous.height + 20, name)
            previous = element
        }
        const top = column.y + child(screen, "heading").y
        const bottom = testCase.height - (column.y + previous.y + previous.height)
        verify(Math.abs(top - bottom) <= 1, "free height " + top + " above, " + bottom + " below")
        verify(child(screen, "installButton").enabled)
        verify(child(screen, "cancelButton").enabled)
    }

    function test_values_follow_the_inputs_live() {
        const screen = make({})
        screen.title = "Test Editor"
        screen.name = "org.test.Editor"
        screen.url = "file:///srv/repo"
        compare(child(screen, "titleLine").text, "Test Editor")
        compare(child(screen, "nameLine").text, "org.test.Editor")
        compare(child(screen, "urlLine").text, "file:///srv/repo")
    }

    function test_the_look_of_the_lines() {
        const screen = make({ title: "T", name: "n", url: "u" })
        const heading = child(screen, "heading")
        compare(heading.font.pixelSize, 22)
        compare(heading.font.weight, 700)
        compare(heading.color, Theme.foreground)
        const title = child(screen, "titleLine")
        compare(title.font.pixelSize, 15)
        compare(title.font.weight, 600)
        compare(title.color, Theme.foreground)
        const faded = Theme.fade(Theme.foreground, 0.55)
        for (const [name, size] of [["nameLine", 12], ["urlLine", 11]]) {
            const line = child(screen, name)
            compare(line.font.pixelSize, size, name)
            compare(String(line.color), String(faded), name)
        }
        for (const name of ["heading", "titleLine", "nameLine", "urlLine"]) {
            compare(child(screen, name).horizontalAlignment, Text.AlignHCenter, name)
            compare(child(screen, name).textFormat, Text.PlainText, name)
        }
    }

    function test_long_values_elide_but_heading_and_title_do_not() {
        const longName = "org.example." + "VeryLongApplicationName".repeat(10)
        const screen = make({ title: longName, name: longName, url: "https://" + longName + "/repo/" })
        verify(child(screen, "nameLine").truncated)
        verify(child(screen, "urlLine").truncated)
        compare(child(screen, "nameLine").elide, Text.ElideRight)
        compare(child(screen, "urlLine").elide, Text.ElideRight)
        compare(child(screen, "titleLine").elide, Text.ElideNone)
        compare(child(screen, "titleLine").lineCount, 1)
        compare(child(screen, "heading").elide, Text.ElideNone)
    }

    function test_repository_warning_badge() {
        const screen = make({ name: "org.test.Hello" })
        const row = child(screen, "warningRow")
        compare(row.height, 18)
        const badge = child(screen, "repositoryBadge")
        compare(badge.text, "Contains repository")
        compare(String(badge.color), "#eab308")
        verify(badge.showIcon)
        compare(badge.height, 18)
        compare(badge.width, badge.implicitWidth)
        verify(Math.abs(badge.x - (row.width - badge.width) / 2) <= 0.5, "centred: " + badge.x)
        const icon = child(badge, "badgeIcon")
        verify(String(icon.source).startsWith("image://vorel/tint/eab308/qrc/"), icon.source)
        tryCompare(icon, "status", Image.Ready)
    }

    // The warning image is a 16 by 16 drawing in the current colour: a filled triangle with the
    // exclamation mark left open.
    function test_warning_image_is_a_triangle_with_an_exclamation_mark() {
        const image = createTemporaryObject(imageComponent, testCase, {
            source: "image://vorel/tint/eab308/qrc/qt/qml/Vorel/images/warning.svg",
            sourceSize: Qt.size(64, 64), width: 64, height: 64 })
        tryCompare(image, "status", Image.Ready)
        waitForRendering(image)
        const picture = grabImage(image)
        const amber = (x, y) => {
            const c = picture.pixel(x, y)
            return c.a > 0.9 && Math.abs(c.r - 0xea / 255) < 0.05
                   && Math.abs(c.g - 0xb3 / 255) < 0.05 && Math.abs(c.b - 0x08 / 255) < 0.05
        }
        // The test window's own background shows through where the image is clear.
        const clear = (x, y) => picture.pixel(x, y).b > 0.5
        verify(amber(12, 52), "lower left of the triangle")
        verify(amber(52, 52), "lower right of the triangle")
        verify(amber(32, 10), "apex")
        verify(clear(32, 30), "the bar of the mark is cut out")
        verify(clear(32, 50), "the dot of the mark is cut out")
        verify(clear(4, 8), "outside, top left")
        verify(clear(60, 8), "outside, top right")
    }

    // A reference without a key says so, between its repository's address and the buttons; the
    // other elements keep their places.
    function test_an_unsigned_repository_is_named_data() {
        return [
            { tag: "unsigned", unsignedRepository: true },
            { tag: "signed or without repository", unsignedRepository: false },
        ]
    }

    function test_an_unsigned_repository_is_named(data) {
        const screen = make({ title: "Hello", name: "org.test.Hello", url: "https://x.example/repo",
                              unsignedRepository: data.unsignedRepository })
        const line = child(screen, "unsignedLine")
        compare(line.visible, data.unsignedRepository)
        compare(line.text, "Unsigned: the reference carries no key, so its repository is not verified")
        compare(line.textFormat, Text.PlainText)
        const column = child(screen, "column")
        tryVerify(() => !isPolishScheduled(column))
        const url = child(screen, "urlLine")
        const install = child(screen, "installButton")
        if (data.unsignedRepository) {
            compare(line.y, url.y + url.height + 20)
            compare(install.y, line.y + line.height + 20)
        } else {
            compare(install.y, url.y + url.height + 20)
        }
    }

    function test_each_button_fires_its_callback_once() {
        for (const [button, signal] of [["installButton", "confirmed"],
                                        ["cancelButton", "cancelled"]]) {
            const screen = make({})
            const confirmed = createTemporaryObject(spyComponent, testCase,
                                                    { target: screen, signalName: "confirmed" })
            const cancelled = createTemporaryObject(spyComponent, testCase,
                                                    { target: screen, signalName: "cancelled" })
            waitForRendering(screen)
            mouseClick(child(screen, button))
            compare(confirmed.count, signal === "confirmed" ? 1 : 0, button)
            compare(cancelled.count, signal === "cancelled" ? 1 : 0, button)
            screen.destroy()
        }
    }

    function test_no_key_is_bound_on_the_page() {
        const screen = make({})
        const confirmed = createTemporaryObject(spyComponent, testCase,
                                                { target: screen, signalName: "confirmed" })
        const cancelled = createTemporaryObject(spyComponent, testCase,
                                                { target: screen, signalName: "cancelled" })
        screen.forceActiveFocus()
        for (const k of [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Escape])
            keyClick(k)
        compare(confirmed.count + cancelled.count, 0)
    }
}
