import QtQuick
import QtQuick.Controls
import QtTest
import Vorel
import VorelTest

VorelTestCase {
    id: testCase
    name: "DetailScreen"
    when: windowShown
    visible: true
    width: 1000
    height: 600

    Component {
        id: screenComponent
        DetailScreen {
            width: 1000
            height: 600
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function record(fields) {
        const r = { flatpakId: "org.example.App", nativeId: "", lutrisId: "",
                    flatpakInstalled: false, nativeInstalled: false, lutrisInstalled: false,
                    name: "Example", shortName: "App", icon: "", summary: "", description: "",
                    homepage: "", version: "", license: "", ageRating: "", verified: false }
        for (const key in fields)
            r[key] = fields[key]
        return r
    }

    function shots(n) {
        const list = []
        for (let i = 0; i < n; ++i)
            list.push(fixture.screenshot(i + 1))
        return list
    }

    function make(props) {
        const initial = { detail: record({}) }
        for (const key in props)
            initial[key] = props[key]
        const s = createTemporaryObject(screenComponent, testCase, initial)
        waitForRendering(s)
        return s
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase,
                                     { target: target, signalName: signalName })
    }

    function body(s) {
        const slot = child(s, "bodyState")
        return slot.active ? slot.item : null
    }

    function section(s, name) {
        const slot = child(s, name)
        return slot && slot.active ? slot.item : null
    }

    function lightbox(s) {
        const slot = child(s, "lightboxSlot")
        return slot.active ? slot.item : null
    }

    function test_loading_shows_only_the_centred_text() {
        const s = make({ loading: true, screenshots: shots(2),
                         detail: record({ summary: "s", homepage: "https://example.org" }) })
        compare(body(s), null)
        const text = child(s, "loadingText")
        compare(text.text, "Loading...")
        compare(text.x, (1000 - text.width) * 0.5)
        compare(text.y, (600 - text.height) * 0.5)
        compare(text.Accessible.name, "Loading...")
        s.width = 40
        compare(text.x, (40 - text.width) * 0.5)
        verify(text.x < 0, "a narrow page cuts the text")
        verify(child(s, "clipRegion").clip)
        s.width = 1000
        // The data arrives: the body replaces the text.
        s.loading = false
        verify(body(s) !== null)
        compare(child(s, "loadingState").active, false)
        compare(body(s).contentY, 0)
    }

    function test_sections_follow_exact_emptiness_data() {
        return [
            { tag: "all empty", summary: "", description: "", homepage: "", n: 0 },
            { tag: "a blank summary still shows", summary: " ", description: "", homepage: "",
              n: 0 },
            { tag: "whitespace description", summary: "", description: "\n\t ", homepage: "",
              n: 0 },
            { tag: "homepage only", summary: "", description: "", homepage: "https://x.org",
              n: 0 },
            { tag: "everything", summary: "Sum", description: "Desc", homepage: "https://x.org",
              n: 2 },
        ]
    }

    function test_sections_follow_exact_emptiness(data) {
        const s = make({ detail: record({ summary: data.summary, description: data.description,
                                          homepage: data.homepage }),
                         screenshots: shots(data.n) })
        compare(section(s, "summarySection") !== null, data.summary !== "")
        compare(section(s, "descriptionSection") !== null, data.description !== "")
        compare(section(s, "websiteSection") !== null, data.homepage !== "")
        compare(section(s, "carouselSlot") !== null, data.n > 0)
        const band = child(s, "screenshotBand")
        compare(band.height, data.n > 0 ? 236 : 16)
        // Top to bottom: header, summary, description, band, website; absent ones take no room.
        let y = child(s, "detailHeader").height
        for (const name of ["summarySection", "descriptionSection"]) {
            const slot = child(s, name)
            if (slot.active) {
                compare(slot.y, y)
                y += slot.height
            }
        }
        compare(band.y, y)
        if (data.homepage !== "")
            compare(child(s, "websiteSection").y, y + band.height)
        if (data.summary === " ") {
            // 28 px of padding and one blank line.
            const sum = section(s, "summarySection")
            compare(sum.height, 28 + child(sum, "sectionText").implicitHeight)
        }
        const column = child(s, "column")
        compare(body(s).contentHeight, column.height + 32)
        compare(body(s).contentWidth, 1000)
    }

    function test_text_sections_wrap_and_use_their_sizes() {
        const words = "word ".repeat(300)
        const s = make({ detail: record({ summary: "A summary", description: words }) })
        const sum = section(s, "summarySection")
        const desc = section(s, "descriptionSection")
        const sumText = child(sum, "sectionText")
        const descText = child(desc, "sectionText")
        compare(sumText.font.pixelSize, 13)
        compare(descText.font.pixelSize, 12)
        compare(sumText.x, 20)
        compare(sumText.width, 960)
        compare(sumText.y, 16)
        compare(descText.y, 0)
        verify(descText.lineCount > 3)
        compare(desc.height, descText.implicitHeight + 12)
        const before = desc.height
        s.width = 500
        tryVerify(() => section(s, "descriptionSection").height > before, 2000, "re-wrapped")
        compare(descText.Accessible.name, words)
    }

    function test_website_link_passes_the_address_unchanged() {
        const address = "  example.org/a very long path " + "segment/".repeat(40)
        const s = make({ detail: record({ homepage: address }) })
        const site = section(s, "websiteSection")
        const link = child(site, "linkText")
        const label = child(site, "websiteLabel")
        compare(label.text, "Website")
        verify(label.width >= 80)
        verify(link.truncated, "a long address is elided")
        compare(link.Accessible.name, address)
        verify(Qt.colorEqual(link.color, "#3b82f6"))
        const opens = spy(s, "openUrl")
        const area = child(site, "linkArea")
        mouseMove(area, area.width - 5, area.height / 2)
        tryVerify(() => Qt.colorEqual(link.color, "#60a5fa"))
        mouseClick(area, area.width - 5, area.height / 2)
        compare(opens.count, 1)
        compare(opens.signalArguments[0][0], address)

        // A short address: the empty part of the cell still hovers and opens.
        s.detail = record({ homepage: "https://x.org" })
        const shortSite = section(s, "websiteSection")
        const shortArea = child(shortSite, "linkArea")
        verify(shortArea.width > 500)
        mouseClick(shortArea, shortArea.width - 10, shortArea.height / 2)
        compare(opens.count, 2)
        compare(opens.signalArguments[1][0], "https://x.org")
    }

    function test_website_link_is_a_button_a_screen_reader_can_press() {
        const s = make({ detail: record({ homepage: "https://x.org/app" }) })
        const cell = child(section(s, "websiteSection"), "linkCell")
        compare(cell.Accessible.role, Accessible.Button)
        compare(cell.Accessible.name, "https://x.org/app")
        const opens = spy(s, "openUrl")
        cell.Accessible.pressAction()
        compare(opens.count, 1)
        compare(opens.signalArguments[0][0], "https://x.org/app")
    }

    function test_header_requests_reach_the_screen() {
        const s = make({ detail: record({ flatpakInstalled: true }) })
        const backs = spy(s, "backRequested")
        const removes = spy(s, "removeRequested")
        mouseClick(child(s, "backButton"))
        compare(backs.count, 1)
        mouseClick(child(s, "actionButton"))
        compare(removes.count, 1)
        compare(removes.signalArguments[0][0], "org.example.App")
    }

    function test_screenshots_arriving_later_add_the_carousel() {
        const s = make({ detail: record({ summary: "Sum", homepage: "https://x.org" }) })
        const sum = child(s, "summarySection")
        const sumY = sum.y
        const siteY = child(s, "websiteSection").y
        compare(section(s, "carouselSlot"), null)
        s.screenshots = shots(3)
        verify(section(s, "carouselSlot") !== null)
        tryCompare(child(s, "websiteSection"), "y", siteY + 220)
        compare(sum.y, sumY)
        s.screenshots = []
        compare(section(s, "carouselSlot"), null)
    }

    function openOn(s, index) {
        const carousel = section(s, "carouselSlot")
        mouseClick(child(carousel, "slide" + index))
        verify(lightbox(s) !== null, "the lightbox opened")
        return lightbox(s)
    }

    function test_slides_open_the_lightbox_on_their_screenshot() {
        const s = make({ screenshots: shots(3) })
        compare(s.lightboxOpen, false)
        let box = openOn(s, 2)
        compare(s.lightboxIndex, 2)
        compare(box.currentIndex, 2)
        compare(box.width, 1000)
        compare(box.height, 600)
        compare(child(box, "picture").source, s.screenshots[2])
        mouseClick(child(box, "previousButton"))
        compare(box.currentIndex, 1)
        compare(s.lightboxIndex, 2, "a step leaves the screen's index alone")
        mouseClick(child(box, "closeButton"))
        compare(lightbox(s), null)
        box = openOn(s, 0)
        compare(box.currentIndex, 0)
        // It stays over the page while the page loads again.
        s.loading = true
        verify(lightbox(s) !== null)
        compare(body(s), null)
    }

    function test_the_lightbox_keeps_the_page_beneath_still() {
        const s = make({ detail: record({ description: "line\n".repeat(200) }),
                         screenshots: shots(3) })
        const page = body(s)
        const button = child(s, "actionButton")
        const back = child(s, "backButton")
        // The install button has the keyboard focus when the lightbox opens.
        button.forceActiveFocus()
        verify(button.activeFocus)
        const installs = spy(s, "installRequested")
        const backs = spy(s, "backRequested")
        // The carousel is below the fold here; the slide's own request opens it.
        s.openLightbox(0)
        verify(lightbox(s) !== null)
        verify(!button.activeFocus)
        for (const key of [Qt.Key_Space, Qt.Key_Return, Qt.Key_Tab, Qt.Key_Space, Qt.Key_Backtab,
                           Qt.Key_Space, Qt.Key_Escape])
            keyClick(key)
        compare(installs.count, 0)
        verify(lightbox(s) !== null)
        // Hovering over the back button's spot does not light it up: the lightbox takes the move.
        const backdrop = child(lightbox(s), "backdropArea")
        mouseMove(s, back.x + 10, back.y + 10)
        tryVerify(() => backdrop.containsMouse, 3000, "the lightbox has the pointer")
        verify(Qt.colorEqual(back.color, "#00000000"), "no hover look under the lightbox")
        // The wheel does not scroll the page: the lightbox takes it.
        const wheels = spy(backdrop, "wheel")
        mouseWheel(s, 500, 300, 0, -360)
        tryCompare(wheels, "count", 1)
        verify(!page.moving && !page.flicking, "the page does not start moving")
        compare(page.contentY, 0)
        // A click on the back button's spot closes the lightbox and does not go back.
        mouseClick(s, back.x + 10, back.y + 10)
        compare(backs.count, 0)
        compare(lightbox(s), null)
        // Afterwards the page scrolls again.
        mouseWheel(s, 500, 300, 0, -360)
        tryVerify(() => page.contentY > 0, 3000, "the page scrolls without the lightbox")
    }

    function test_no_screenshots_no_lightbox() {
        const s = make({ screenshots: [] })
        compare(section(s, "carouselSlot"), null)
        mouseClick(s, 500, child(s, "screenshotBand").y + 8)
        compare(s.lightboxOpen, false)
    }
}
