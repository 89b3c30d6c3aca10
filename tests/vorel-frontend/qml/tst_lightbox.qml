import QtQuick
import QtTest
import Vorel
import VorelTest

VorelTestCase {
    id: testCase
    name: "Lightbox"
    when: windowShown
    visible: true
    width: 1000
    height: 700

    Component {
        id: lightboxComponent
        Lightbox {
            width: 1000
            height: 600
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function shots(n) {
        const list = []
        for (let i = 0; i < n; ++i)
            list.push(fixture.screenshot(i + 1))
        return list
    }

    function make(n, start) {
        const l = createTemporaryObject(lightboxComponent, testCase,
                                        { screenshots: shots(n), startIndex: start || 0 })
        waitForRendering(l)
        return l
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase,
                                     { target: target, signalName: signalName })
    }

    function colorsEqual(a, b) {
        return Qt.colorEqual(a, b)
    }

    function settle(l) {
        const atRest = b => b.opacity === (b.shown ? 1 : 0)
        tryVerify(() => atRest(child(l, "previousButton")) && atRest(child(l, "nextButton")),
                  5000, "arrows at rest")
    }

    function test_geometry() {
        const l = make(3, 1)
        const picture = child(l, "picture")
        compare(picture.x, 50)
        compare(picture.y, 30)
        compare(picture.width, 900)
        compare(picture.height, 540)
        compare(picture.fillMode, Image.PreserveAspectFit)
        compare(picture.source, l.screenshots[1])
        tryCompare(picture, "status", Image.Ready)
        const prev = child(l, "previousButton")
        const next = child(l, "nextButton")
        const close = child(l, "closeButton")
        compare([prev.x, prev.y, prev.width, prev.height], [16, 276, 48, 48])
        compare([next.x, next.y], [936, 276])
        compare([close.x, close.y, close.width, close.height], [944, 16, 40, 40])
        verify(colorsEqual(child(l, "backdrop").color, "#aa000000"))
    }

    function test_steps_through_three_screenshots() {
        const l = make(3, 0)
        const prev = child(l, "previousButton")
        const next = child(l, "nextButton")
        settle(l)
        compare(prev.opacity, 0)
        compare(next.opacity, 1)
        verify(!child(prev, "touchArea").enabled)
        mouseClick(next)
        compare(l.currentIndex, 1)
        mouseClick(next)
        compare(l.currentIndex, 2)
        compare(child(l, "picture").source, l.screenshots[2])
        settle(l)
        compare(prev.opacity, 1)
        compare(next.opacity, 0)
        verify(!child(next, "touchArea").enabled)
        // The start index no longer moves the lightbox once it has stepped.
        l.startIndex = 0
        compare(l.currentIndex, 2)
        mouseClick(prev)
        compare(l.currentIndex, 1)
    }

    function test_a_single_screenshot_offers_only_close() {
        const l = make(1, 0)
        settle(l)
        compare(child(l, "previousButton").opacity, 0)
        compare(child(l, "nextButton").opacity, 0)
        compare(child(l, "closeButton").opacity, 1)
    }

    function test_clicks_that_close_data() {
        return [
            { tag: "picture", x: 500, y: 300 },
            { tag: "backdrop corner", x: 5, y: 590 },
            { tag: "hidden previous arrow", x: 40, y: 300 },
            { tag: "close button", x: 964, y: 36 },
        ]
    }

    function test_clicks_that_close(data) {
        const l = make(3, 0)
        settle(l)
        const closes = spy(l, "closeRequested")
        mouseClick(l, data.x, data.y)
        compare(closes.count, 1)
        compare(l.currentIndex, 0)
    }

    function test_a_shown_arrow_only_steps() {
        const l = make(3, 1)
        const closes = spy(l, "closeRequested")
        mouseClick(child(l, "nextButton"))
        mouseClick(child(l, "previousButton"))
        compare(closes.count, 0)
        compare(l.currentIndex, 1)
    }

    function test_an_arrow_that_is_fading_out_lets_the_click_through() {
        const l = make(2, 0)
        settle(l)
        const next = child(l, "nextButton")
        const closes = spy(l, "closeRequested")
        mouseClick(next)
        compare(l.currentIndex, 1)
        verify(next.opacity > 0, "still fading")
        mouseClick(next)
        compare(closes.count, 1)
        compare(l.currentIndex, 1)
    }

    function test_out_of_range_and_emptied_lists_show_nothing() {
        const l = make(3, 7)
        compare(child(l, "picture").source, "")
        compare(child(l, "nextButton").shown, false)
        compare(child(l, "previousButton").shown, true)

        const m = make(3, 1)
        const kept = m.screenshots
        m.screenshots = []
        compare(child(m, "picture").source, "")
        compare(child(m, "nextButton").shown, false)
        m.screenshots = kept
        compare(child(m, "picture").source, kept[1])
    }

    function test_hover_colours() {
        const l = make(3, 1)
        const face = child(child(l, "nextButton"), "face")
        verify(colorsEqual(face.color, "#88000000"))
        mouseMove(child(l, "nextButton"), 24, 24)
        tryVerify(() => colorsEqual(face.color, "#cc000000"))
        mouseMove(l, 500, 300)
        tryVerify(() => colorsEqual(face.color, "#88000000"))
    }

    function test_keys_change_nothing() {
        const l = make(3, 1)
        l.forceActiveFocus()
        verify(l.activeFocus)
        const closes = spy(l, "closeRequested")
        for (const key of [Qt.Key_Escape, Qt.Key_Left, Qt.Key_Right, Qt.Key_Space,
                           Qt.Key_Return, Qt.Key_Tab]) {
            keyClick(key)
        }
        compare(closes.count, 0)
        compare(l.currentIndex, 1)
        verify(l.activeFocus, "the focus stays in the lightbox")
    }
}
