import QtQuick
import QtTest
import Vorel
import VorelTest

VorelTestCase {
    id: testCase
    name: "StatusBar"
    when: windowShown
    visible: true
    width: 600
    height: 100

    Component {
        id: barComponent
        StatusBar {
            width: 600
        }
    }

    function test_geometry_and_look() {
        const bar = createTemporaryObject(barComponent, testCase, { text: "Ready" })
        compare(bar.implicitHeight, 28)
        const line = child(bar, "topLine")
        compare(line.y, 0)
        compare(line.height, 1)
        compare(line.width, 600)
        compare(String(line.color), "#25808080")
        const label = child(bar, "statusLabel")
        compare(label.x, 12)
        compare(label.y, 6)
        compare(label.width, 576)
        compare(label.height, 17)
        compare(label.font.pixelSize, 11)
        compare(label.textFormat, Text.PlainText)
        compare(label.verticalAlignment, Text.AlignVCenter)
        const fg = Theme.foreground
        verify(Math.abs(label.color.a - fg.a * 0.7) < 0.01, "alpha " + label.color.a)
        verify(Math.abs(label.color.r - fg.r) < 0.01)
        compare(label.Accessible.name, "Ready")
    }

    function test_long_text_is_elided_on_one_line() {
        const longText = "Installing a package with a very long name ".repeat(10)
        const bar = createTemporaryObject(barComponent, testCase, { text: longText })
        const label = child(bar, "statusLabel")
        verify(label.truncated)
        compare(label.lineCount, 1)
        compare(label.elide, Text.ElideRight)
        compare(bar.height, 28)
        compare(label.Accessible.name, longText)
    }

    function test_markup_is_shown_as_text_and_follows_changes() {
        const bar = createTemporaryObject(barComponent, testCase, { text: "<b>x</b>" })
        const label = child(bar, "statusLabel")
        compare(label.text, "<b>x</b>")
        compare(label.textFormat, Text.PlainText)
        bar.text = ""
        compare(label.text, "")
        bar.text = "Operation failed."
        compare(label.text, "Operation failed.")
    }
}
