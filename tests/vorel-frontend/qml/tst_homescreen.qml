import QtQuick
import QtTest
import Vorel
import VorelTest

VorelTestCase {
    id: testCase
    name: "HomeScreen"
    when: windowShown
    visible: true
    width: 1200
    height: 800

    Component {
        id: homeComponent
        HomeScreen {
            width: 1000
            height: 700
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function cards(n, prefix) {
        const rows = []
        for (let i = 0; i < n; ++i)
            rows.push({ id: (prefix || "org.example.App") + i, name: "App " + i,
                        summary: "Summary " + i, installed: i % 2 === 0 })
        return fixture.model("card", rows)
    }

    function categories(n) {
        const rows = []
        for (let i = 0; i < n; ++i)
            rows.push({ id: "Cat" + i, name: "Category " + i, color: "#3b82f6" })
        return fixture.model("category", rows)
    }

    function makeHome(props) {
        const home = createTemporaryObject(homeComponent, testCase, props || {})
        waitForRendering(home)
        return home
    }

    function test_loading_shows_only_the_loading_text() {
        const home = makeHome({ loading: true, popularApps: cards(5), categories: categories(2) })
        const text = child(home, "loadingText")
        verify(text !== null)
        compare(text.text, "Loading...")
        compare(text.x, Theme.layoutPadding)
        compare(text.width, 1000 - 2 * Theme.layoutPadding)
        fuzzyCompare(text.y + text.height / 2, 350, 1)
        compare(child(home, "scrollArea"), null)
        compare(child(home, "popular0"), null)
        home.loading = false
        waitForRendering(home)
        verify(child(home, "scrollArea") !== null)
        compare(child(home, "loadingText"), null)
    }

    function test_content_height_follows_the_row_counts() {
        const cases = [
            { p: 0, r: 0, c: 0, height: 216 },
            { p: 5, r: 0, c: 0, height: 216 + 164 + 44 },
            { p: 6, r: 0, c: 0, height: 216 + 2 * 164 + 44 },
            { p: 10, r: 20, c: 9, height: 1226 },
            { p: 3, r: 0, c: 4, height: 216 + 164 + 44 + 114 + 52 },
        ]
        for (const c of cases) {
            const home = makeHome({ popularApps: cards(c.p), recentApps: cards(c.r, "r."),
                                    categories: categories(c.c) })
            compare(child(home, "scrollArea").contentHeight, c.height, JSON.stringify(c))
            compare(child(home, "popularSection").active, c.p > 0)
            compare(child(home, "recentSection").active, c.r > 0)
            compare(child(home, "categoriesSection").active, c.c > 0)
        }
    }

    function test_hero_stands_alone_when_the_lists_are_empty() {
        const home = makeHome()
        const hero = child(home, "hero")
        compare(hero.mapToItem(home, 0, 0).x, 16)
        compare(hero.mapToItem(home, 0, 0).y, 16)
        compare(hero.width, 1000 - 32)
        compare(hero.height, 140)
        compare(child(hero, "title").text, "Discover Great Software")
        compare(child(hero, "title").font.pixelSize, 22)
        compare(child(hero, "subtitle").text,
                "Install apps from Flathub and your system repositories")
        compare(String(child(hero, "subtitle").color), "#ccffffff")
        // The gradient runs from the top-left to the bottom-right corner.
        let topLeft, bottomRight
        tryVerify(() => {
            const image = grabImage(hero)
            topLeft = image.pixel(30, 30)
            bottomRight = image.pixel(hero.width - 30, hero.height - 30)
            return topLeft.b > topLeft.r && bottomRight.r > topLeft.r
        }, 3000, "gradient from blue at the top-left to purple at the bottom-right")
    }

    function test_popular_cards_positions_at_two_widths() {
        for (const w of [1000, 1366]) {
            const home = makeHome({ width: w, popularApps: cards(6) })
            const p = Theme.layoutPadding
            const g = w - 32 - 2 * p
            compare(child(home, "popularGrid").width, g)
            compare(child(home, "popularGrid").height, 2 * 164)
            for (let i = 0; i < 6; ++i) {
                const card = child(home, "popular" + i)
                const m = i % 5
                fuzzyCompare(card.x, m * (g + 12) / 5, 0.01)
                compare(card.y, (i - m) / 5 * 164)
                fuzzyCompare(card.width, (g + 12) / 5 - 12, 0.01)
                compare(card.height, 152)
            }
            // Five cards and four gaps fill the grid exactly.
            const last = child(home, "popular4")
            fuzzyCompare(last.x + last.width, g, 0.01)
            compare(child(home, "popular5").x, 0)
        }
    }

    function test_category_tiles_positions_at_two_widths() {
        for (const w of [1000, 1366]) {
            const home = makeHome({ width: w, categories: categories(9) })
            const g = w - 32 - 2 * Theme.layoutPadding
            compare(child(home, "categoryGrid").height, 342)
            for (let i = 0; i < 9; ++i) {
                const tile = child(home, "category" + i)
                const m = i % 4
                fuzzyCompare(tile.x, m * (g + 12) / 4, 0.01)
                compare(tile.y, (i - m) / 4 * 114)
                fuzzyCompare(tile.width, (g + 12) / 4 - 12, 0.01)
                compare(tile.height, 104)
            }
            compare(child(home, "category8").x, 0)
            compare(child(home, "category8").y, 228)
        }
    }

    function test_sections_follow_each_other_without_the_carousel() {
        const home = makeHome({ popularApps: cards(3), categories: categories(2) })
        const popular = child(home, "popularSection")
        const cats = child(home, "categoriesSection")
        compare(child(home, "recentSection").active, false)
        compare(cats.y, popular.y + popular.height)
        compare(popular.mapToItem(child(home, "scrollArea").contentItem, 0, 0).y, 16 + 140)
    }

    function test_clicks_reach_the_screen() {
        const home = makeHome({ popularApps: cards(2), recentApps: cards(2, "r."),
                                categories: categories(2) })
        const apps = createTemporaryObject(spyComponent, testCase,
                                           { target: home, signalName: "appClicked" })
        const cats = createTemporaryObject(spyComponent, testCase,
                                           { target: home, signalName: "categoryClicked" })
        mouseClick(child(home, "popular1"))
        compare(apps.signalArguments[0][0], "org.example.App1")
        // The carousel and the tiles sit below the first screenful: scroll them into view.
        const area = child(home, "scrollArea")
        area.contentY = area.contentHeight - area.height
        waitForRendering(home)
        const tile = child(home, "category1")
        mouseClick(tile, 20, 50)  // on the icon
        compare(cats.count, 1)
        compare(cats.signalArguments[0][0], "Cat1")
        compare(apps.count, 1)
        mouseClick(child(child(home, "carousel"), "card0"))
        compare(apps.count, 2)
        compare(apps.signalArguments[1][0], "r.0")
    }
}
