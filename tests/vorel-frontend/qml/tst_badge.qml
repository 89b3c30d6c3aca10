import QtQuick
import QtTest
import Vorel
import VorelTest

VorelTestCase {
    id: testCase
    name: "Badge"
    when: windowShown
    visible: true
    width: 400
    height: 200

    Component {
        id: badgeComponent
        Badge {}
    }

    function near(a, b) {
        return Math.abs(a - b) < 0.002
    }

    function expectColour(actual, r, g, b, a, what) {
        verify(near(actual.r, r) && near(actual.g, g) && near(actual.b, b) && near(actual.a, a),
               what + ": " + actual + " is not rgba(" + [r, g, b, a] + ")")
    }

    function test_defaults_are_an_empty_green_pill() {
        const badge = createTemporaryObject(badgeComponent, testCase)
        compare(badge.implicitHeight, 18)
        compare(badge.implicitWidth, 13)
        compare(String(badge.color), "#22c55e")
        const pill = child(badge, "pill")
        compare(pill.radius, 9)
        compare(pill.border.width, 1)
        expectColour(pill.color, 0x22 / 255, 0xc5 / 255, 0x5e / 255, 0.18, "fill")
        expectColour(pill.border.color, 0x22 / 255, 0xc5 / 255, 0x5e / 255, 0.45, "border")
        compare(child(badge, "iconSlot").active, false)
    }

    function test_colour_drives_label_border_and_fill() {
        const badge = createTemporaryObject(badgeComponent, testCase,
                                            { text: "Verified", color: "#3b82f6" })
        const label = child(badge, "label")
        expectColour(label.color, 0x3b / 255, 0x82 / 255, 0xf6 / 255, 1, "label")
        expectColour(child(badge, "pill").border.color, 0x3b / 255, 0x82 / 255, 0xf6 / 255, 0.45,
                     "border")
        expectColour(child(badge, "pill").color, 0x3b / 255, 0x82 / 255, 0xf6 / 255, 0.18, "fill")
        compare(label.font.pixelSize, 9)
        compare(label.font.weight, 700)
        compare(label.height, 12)
        compare(label.textFormat, Text.PlainText)
        compare(label.Accessible.name, "Verified")
        compare(badge.implicitWidth, 6 + label.implicitWidth + 7)
    }

    function test_transparent_colour_hides_everything() {
        const badge = createTemporaryObject(badgeComponent, testCase,
                                            { text: "Hidden", color: "#003b82f6" })
        compare(child(badge, "label").color.a, 0)
        compare(child(badge, "pill").color.a, 0)
        compare(child(badge, "pill").border.color.a, 0)
    }

    function test_icon_cell_reserves_space_even_when_blank() {
        const badge = createTemporaryObject(badgeComponent, testCase,
                                            { text: "Installed", showIcon: true })
        const label = child(badge, "label")
        compare(badge.implicitWidth, 6 + 9 + 4 + label.implicitWidth + 7)
        const slot = child(badge, "iconSlot")
        verify(slot.active)
        compare(slot.width, 9)
        compare(slot.height, 10)
        compare(label.mapToItem(badge, 0, 0).x, 6 + 9 + 4)
        compare(label.mapToItem(badge, 0, 0).y, 3)
        badge.showIcon = false
        compare(badge.implicitWidth, 6 + label.implicitWidth + 7)
    }

    function test_icon_is_drawn_only_when_asked_and_tinted() {
        const icon = fixture.icon()
        const badge = createTemporaryObject(badgeComponent, testCase,
                                            { text: "x", icon: icon, color: "#ef4444" })
        compare(child(badge, "iconSlot").active, false)
        compare(child(badge, "label").mapToItem(badge, 0, 0).x, 6)
        badge.showIcon = true
        const image = child(badge, "badgeIcon")
        verify(image !== null)
        compare(image.width, 9)
        compare(image.height, 9)
        compare(image.mapToItem(badge, 0, 0).y, 4)
        verify(String(image.source).startsWith("image://vorel/tint/ef4444/"), image.source)
        tryCompare(image, "status", Image.Ready)
    }

    function test_long_label_is_not_cut_and_extra_width_is_split() {
        const badge = createTemporaryObject(badgeComponent, testCase,
                                            { text: "A rather long label for a badge" })
        const label = child(badge, "label")
        compare(badge.implicitWidth, 13 + label.implicitWidth)
        compare(label.elide, Text.ElideNone)
        badge.width = badge.implicitWidth + 40
        compare(label.mapToItem(badge, 0, 0).x, 6 + 20)
    }
}
