import QtQuick
import QtTest
import Vorel
import VorelTest

VorelTestCase {
    id: testCase
    name: "Cards"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: cardComponent
        AppCard {
            width: 180
            height: 192
        }
    }

    Component {
        id: popularComponent
        PopularCard {
            width: 170
            height: 152
        }
    }

    Component {
        id: tileComponent
        CategoryCard {
            width: 240
            height: 104
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function hex(c) {
        return String(c).toLowerCase()
    }

    function test_card_look_and_rows() {
        const card = createTemporaryObject(cardComponent, testCase, {
            app: { id: "org.gnome.Maps", name: "Maps", summary: "Find places", installed: false,
                   icon: fixture.icon() } })
        waitForRendering(card)
        compare(String(card.color), "#33000000")
        compare(String(card.border.color), "#22000000")
        compare(card.radius, 10)
        compare(card.Accessible.name, "Maps")
        const icon = child(card, "icon")
        compare(icon.width, 64)
        compare(icon.height, 64)
        fuzzyCompare(icon.mapToItem(card, 0, 0).x, (180 - 64) / 2, 0.5)
        compare(child(card, "name").font.pixelSize, 12)
        compare(child(card, "name").font.weight, 600)
        compare(child(card, "summary").height, 24)
        compare(child(card, "installedRow").active, false)
        const rows = child(card, "rows")
        compare(rows.x, 12)
        compare(rows.width, 156)
        const before = rows.y
        fuzzyCompare(before, 12 + (192 - 24 - rows.implicitHeight) / 2, 0.5)

        card.app = Object.assign({}, card.app, { installed: true })
        waitForRendering(card)
        verify(child(card, "installedRow").active)
        const badge = child(card, "installedBadge")
        compare(badge.text, "Installed")
        compare(badge.showIcon, true)
        compare(hex(badge.color), "#22c55e")
        compare(badge.height, 18)
        // The block of rows re-centres: 26 more plus one spacing, half of it above.
        fuzzyCompare(rows.y, before - (26 + 6) / 2, 0.5)
    }

    function test_long_texts() {
        const card = createTemporaryObject(cardComponent, testCase, {
            app: { id: "x.y.Z", name: "A very long application name that cannot fit",
                   summary: "", installed: false } })
        waitForRendering(card)
        const name = child(card, "name")
        verify(name.truncated)
        compare(name.lineCount, 1)
        compare(child(card, "summary").height, 24)  // empty summary still takes 24
        compare(name.textFormat, Text.PlainText)
        compare(child(card, "icon").status, Image.Null)  // no placeholder for an empty icon
    }

    function test_clicks_anywhere_report_the_id() {
        const card = createTemporaryObject(cardComponent, testCase, {
            app: { id: "org.gnome.Maps", name: "Maps", summary: "Find", installed: true } })
        waitForRendering(card)
        const spy = createTemporaryObject(spyComponent, testCase,
                                          { target: card, signalName: "clicked" })
        mouseClick(child(card, "icon"))
        mouseClick(child(card, "name"))
        mouseClick(child(card, "installedBadge"))
        mouseClick(card, 3, 3)
        compare(spy.count, 4)
        compare(spy.signalArguments[3][0], "org.gnome.Maps")
    }

    function test_popular_card_is_compact() {
        const cell = createTemporaryObject(popularComponent, testCase, {
            app: { id: "a.b.C", name: "C", summary: "s", installed: false } })
        waitForRendering(cell)
        const card = child(cell, "card")
        compare(card.compact, true)
        compare(card.width, 170)
        compare(card.height, 152)
        compare(child(card, "icon").width, 32)
        compare(child(card, "rows").x, 8)
        compare(child(card, "rows").spacing, 4)
        const spy = createTemporaryObject(spyComponent, testCase,
                                          { target: cell, signalName: "clicked" })
        mouseClick(cell)
        compare(spy.signalArguments[0][0], "a.b.C")
    }

    function test_tile_border_is_ten_percent_brighter() {
        const cases = [["#50505a", "#585863"], ["#fa781e", "#ff8421"],
                       ["#ffffff", "#ffffff"], ["#000000", "#000000"]]
        for (const c of cases) {
            const tile = createTemporaryObject(tileComponent, testCase, {
                category: { id: "Game", name: "Games", color: c[0] } })
            compare(hex(tile.color), c[0])
            compare(hex(tile.border.color), c[1], c[0])
            compare(tile.radius, 10)
        }
    }

    function test_tile_layout_and_click() {
        const tile = createTemporaryObject(tileComponent, testCase, {
            category: { id: "Graphics", name: "Graphics", color: "#3b82f6", icon: fixture.icon() }
        })
        waitForRendering(tile)
        const icon = child(tile, "icon")
        const label = child(tile, "label")
        compare(icon.y, 36)
        compare(icon.width, 36)
        compare(icon.height, 36)
        compare(label.y, 44)
        compare(label.font.pixelSize, 14)
        compare(label.font.weight, 600)
        compare(hex(label.color), "#ffffff")
        const p = Theme.layoutPadding
        const pair = 36 + 2 * p + Theme.layoutSpacing + label.implicitWidth + p + 32
        fuzzyCompare(icon.x, 12 + (240 - 24 - pair) / 2 + p, 0.01)
        compare(tile.Accessible.name, "Graphics")
        const spy = createTemporaryObject(spyComponent, testCase,
                                          { target: tile, signalName: "clicked" })
        mouseClick(icon)
        mouseClick(label)
        compare(spy.count, 2)
        compare(spy.signalArguments[0][0], "Graphics")
        // A long name stays on one line, neither wrapped nor shortened.
        tile.category = { id: "X", name: "A category with a very long name indeed",
                          color: "#3b82f6" }
        compare(label.lineCount, 1)
        compare(label.truncated, false)
    }
}
