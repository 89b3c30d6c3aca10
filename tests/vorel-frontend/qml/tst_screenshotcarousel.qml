import QtQuick
import QtTest
import Vorel
import VorelTest

VorelTestCase {
    id: testCase
    name: "ScreenshotCarousel"
    when: windowShown
    visible: true
    width: 1200
    height: 400

    Component {
        id: carouselComponent
        ScreenshotCarousel {
            width: 1000
            height: 220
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

    function make(n, w) {
        const c = createTemporaryObject(carouselComponent, testCase,
                                        { screenshots: shots(n), width: w || 1000 })
        waitForRendering(c)
        return c
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase,
                                     { target: target, signalName: signalName })
    }

    // The strip has stopped and each arrow has finished fading to where it belongs.
    function settle(c) {
        const atRest = arrow => arrow.opacity === (arrow.shown ? 1 : 0)
        tryVerify(() => !c.gliding && atRest(child(c, "previousArrow"))
                  && atRest(child(c, "nextArrow")), 10000, "carousel at rest")
    }

    function test_three_slides_fit_without_arrows() {
        const c = make(3)
        compare(c.implicitHeight, 220)
        compare(c.maxScroll, 0)
        for (const [i, x] of [[0, 5], [1, 335], [2, 665]]) {
            const slide = child(c, "slide" + i)
            compare(slide.x, x)
            compare(slide.y, 10)
            compare(slide.width, 320)
            compare(slide.height, 200)
            compare(slide.radius, 8)
            const picture = child(slide, "picture")
            verify(picture.loaded, "the slide shows its screenshot")
            tryVerify(() => picture.ready, 5000, "scaled for its box")
            compare(picture.radius, 7)
        }
        verify(child(c, "strip").clip)
        compare(child(c, "previousArrow").opacity, 0)
        compare(child(c, "nextArrow").opacity, 0)
    }

    // The picture is cut along the frame's rounded inner edge: the corner shows the frame, just
    // beside it the screenshot's top band shows.
    function test_pictures_have_rounded_corners() {
        const c = make(1)
        const picture = child(child(c, "slide0"), "picture")
        tryVerify(() => picture.ready, 5000, "scaled for its box")
        // Grabbed through the carousel, which stands at the window's origin.
        const o = picture.mapToItem(c, 0, 0)
        compare([o.x, o.y], [6, 11])
        const w = picture.width, h = picture.height
        tryVerify(() => {
            const shot = grabImage(c)
            const at = (x, y) => shot.pixel(o.x + x, o.y + y)
            const band = at(12, 2)
            return !Qt.colorEqual(at(0, 0), band) && Qt.colorEqual(at(w - 12, 2), band)
                && !Qt.colorEqual(at(w - 1, h - 1), at(w - 12, h - 12))
                && Qt.colorEqual(at(w - 1, h - 12), at(w - 12, h - 12))
        }, 5000, "rounded corners")
    }

    // A slide holds its picture at the size of its frame whatever the screenshot's shape: a
    // 624 x 1 strip or a 1 x 351 needle is cut to the frame's shape, not blown up to cover it
    // (123,552 x 198 pixels for the strip), and the middle of the picture is what shows.
    function test_extreme_shapes_cost_no_more_than_the_frame() {
        const list = [fixture.screenshot(1, 624, 1), fixture.screenshot(2, 1, 351),
                      fixture.screenshot(3, 624, 351)]
        const c = createTemporaryObject(carouselComponent, testCase, { screenshots: list })
        waitForRendering(c)
        for (let i = 0; i < list.length; ++i) {
            const picture = child(child(c, "slide" + i), "picture")
            tryVerify(() => picture.ready, 5000, "scaled for its box")
            compare(picture.pictureSize.width, picture.width, "slide " + i)
            compare(picture.pictureSize.height, picture.height, "slide " + i)
        }
    }

    function test_one_slide_has_no_travel() {
        const c = make(1, 330)
        compare(c.maxScroll, 0)
        verify(!child(child(c, "previousArrow"), "touchArea").enabled)
        verify(!child(child(c, "nextArrow"), "touchArea").enabled)
    }

    // Five screenshots in 1000 px: travel 650; the steps are clamped at both ends.
    function test_step_sequence_with_five_screenshots() {
        const c = make(5)
        compare(c.maxScroll, 650)
        const next = child(c, "nextArrow")
        const prev = child(c, "previousArrow")
        compare(next.x, 964)
        compare(next.y, 86)
        compare(prev.x, 4)
        compare(prev.y, 86)
        settle(c)
        compare(next.opacity, 1)
        compare(prev.opacity, 0)
        for (const expected of [-330, -650]) {
            mouseClick(next)
            settle(c)
            compare(c.scrollX, expected)
            compare(child(c, "slide2").x, 5 + 660 + expected)
        }
        compare(next.opacity, 0)
        verify(!child(next, "touchArea").enabled)
        compare(prev.opacity, 1)
        for (const expected of [-320, 0]) {
            mouseClick(prev)
            settle(c)
            compare(c.scrollX, expected)
        }
        compare(prev.opacity, 0)
        verify(!child(prev, "touchArea").enabled)
        compare(next.opacity, 1)
    }

    function test_a_click_mid_glide_steps_from_where_the_strip_is() {
        const c = make(5)
        const next = child(c, "nextArrow")
        const prev = child(c, "previousArrow")
        let atSecondClick
        mouseClick(next)
        tryVerify(() => c.scrollX < -20 && c.scrollX > -300, 5000, "glide under way")
        verify(c.gliding)
        // The previous arrow starts to show as soon as the strip leaves its start.
        verify(child(prev, "touchArea").enabled)
        next.clicked.connect(() => atSecondClick = c.scrollX)
        mouseClick(next)
        verify(atSecondClick < 0 && atSecondClick > -330, "mid-glide offset " + atSecondClick)
        settle(c)
        fuzzyCompare(c.scrollX, atSecondClick - 330, 0.5)
        verify(c.scrollX > -650, "the second step counts from the mid-glide position")
        mouseClick(next)
        settle(c)
        compare(c.scrollX, -650)

        // And back: a click mid-glide on the way back counts from the intermediate value too.
        let atBack
        mouseClick(prev)
        tryVerify(() => c.scrollX > -640 && c.scrollX < -330, 5000, "glide back under way")
        prev.clicked.connect(() => atBack = c.scrollX)
        mouseClick(prev)
        verify(atBack > -650 && atBack < -320, "mid-glide offset " + atBack)
        settle(c)
        fuzzyCompare(c.scrollX, Math.min(atBack + 330, 0), 0.5)
        verify(c.scrollX < 0, "the second step counted from the strip, not from -320")
    }

    function test_a_slide_click_reports_its_index() {
        const c = make(5)
        const clicks = spy(c, "slideClicked")
        mouseClick(child(c, "slide2"))
        compare(clicks.count, 1)
        compare(clicks.signalArguments[0][0], 2)
        mouseClick(child(c, "nextArrow"))
        settle(c)
        compare(clicks.count, 1, "an arrow click only moves the strip")
        mouseClick(child(c, "slide3"))
        compare(clicks.count, 2)
        compare(clicks.signalArguments[1][0], 3)
    }

    function test_a_hidden_arrow_lets_the_click_through() {
        // Three slides in 1000 px: no arrows; the next arrow's spot lies over the third slide.
        const c = make(3)
        const clicks = spy(c, "slideClicked")
        mouseClick(c, 975, 110)
        compare(clicks.count, 1)
        compare(clicks.signalArguments[0][0], 2)
        mouseClick(c, 15, 110)
        compare(clicks.signalArguments[1][0], 0)
        compare(c.scrollX, 0)
    }

    function test_narrowing_brings_the_next_arrow_back() {
        const c = make(5)
        for (let i = 0; i < 2; ++i) {
            mouseClick(child(c, "nextArrow"))
            settle(c)
        }
        compare(c.scrollX, -650)
        c.width = 800
        compare(c.maxScroll, 850)
        compare(c.scrollX, -650, "nothing clamps the offset again")
        settle(c)
        compare(child(c, "nextArrow").opacity, 1)
        c.width = 1200
        compare(c.maxScroll, 450)
        settle(c)
        compare(child(c, "nextArrow").opacity, 0)
        mouseClick(child(c, "previousArrow"))
        settle(c)
        compare(c.scrollX, -320)
    }

    function test_a_replaced_list_keeps_the_position() {
        const c = make(5)
        mouseClick(child(c, "nextArrow"))
        settle(c)
        c.screenshots = shots(6)
        compare(c.scrollX, -330)
        compare(child(c, "slide5").x, 5 + 1650 - 330)
    }
}
