import QtQuick
import QtTest
import Vorel
import VorelTest

VorelTestCase {
    id: testCase
    name: "Carousel"
    when: windowShown
    visible: true
    width: 1200
    height: 400

    Component {
        id: carouselComponent
        Carousel {
            width: 1000
            height: 192
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function cards(n) {
        const rows = []
        for (let i = 0; i < n; ++i)
            rows.push({ id: "org.example.App" + i, name: "App " + i, summary: "s" })
        return fixture.model("card", rows)
    }

    function make(n, w) {
        const c = createTemporaryObject(carouselComponent, testCase,
                                        { apps: cards(n), width: w || 1000 })
        waitForRendering(c)
        return c
    }

    // The strip has stopped and each arrow has finished fading to where it belongs.
    function settle(c) {
        const atRest = arrow => arrow.opacity === (arrow.shown ? 1 : 0)
        tryVerify(() => !c.gliding && atRest(child(c, "previousArrow"))
                  && atRest(child(c, "nextArrow")), 10000, "carousel at rest")
    }

    function test_cards_stand_in_one_strip() {
        const c = make(6)
        for (let i = 0; i < 6; ++i) {
            const card = child(c, "card" + i)
            compare(card.x, i * 192)
            compare(card.width, 180)
            compare(card.height, 192)
            compare(card.compact, false)
        }
        verify(child(c, "strip").clip)
    }

    function test_arrows_hidden_when_the_row_fits() {
        const c = make(5, 964)
        compare(c.maxScroll, 0)
        const prev = child(c, "previousArrow")
        const next = child(c, "nextArrow")
        compare(prev.opacity, 0)
        compare(next.opacity, 0)
        verify(!child(prev, "touchArea").enabled)
        verify(!child(next, "touchArea").enabled)
        // A click where the hidden right arrow stands reaches the card below.
        const spy = createTemporaryObject(spyComponent, testCase,
                                          { target: c, signalName: "appClicked" })
        mouseClick(next, 10, 24)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "org.example.App4")
        mouseClick(prev)
        compare(spy.count, 2)
        compare(spy.signalArguments[1][0], "org.example.App0")
        compare(c.scrollOffset, 0)
    }

    function test_one_card_in_a_narrow_carousel() {
        const c = make(1, 150)
        compare(c.maxScroll, 42)
        compare(child(c, "nextArrow").x, 150 - 36)
        settle(c)
        compare(child(c, "nextArrow").opacity, 1)
        mouseClick(child(c, "nextArrow"))
        settle(c)
        compare(c.scrollOffset, -42)
        compare(child(c, "nextArrow").opacity, 0)
        compare(child(c, "previousArrow").opacity, 1)
    }

    function test_steps_and_bounds_through_a_sequence_of_clicks() {
        const c = make(20)
        compare(c.maxScroll, 2840)
        const next = child(c, "nextArrow")
        const prev = child(c, "previousArrow")
        compare(next.x, 964)
        compare(next.y, 72)
        compare(next.width, 32)
        compare(next.height, 48)
        for (const expected of [-576, -1152, -1728, -2304, -2840]) {
            mouseClick(next)
            settle(c)
            compare(c.scrollOffset, expected)
            compare(child(c, "card3").x, 3 * 192 + expected)
        }
        compare(next.opacity, 0)
        verify(!child(next, "touchArea").enabled)
        for (const expected of [-2264, -1688, -1112, -536, 0]) {
            mouseClick(prev)
            settle(c)
            compare(c.scrollOffset, expected)
        }
        compare(prev.opacity, 0)
        compare(next.opacity, 1)
    }

    function test_a_click_mid_glide_starts_from_where_the_strip_is() {
        const c = make(20)
        const next = child(c, "nextArrow")
        const prev = child(c, "previousArrow")
        // Where the strip stands when the second click lands (the glide's own handler has run).
        let atSecondClick
        mouseClick(next)
        // The left arrow fades in while the strip glides: the first frames of both.
        tryVerify(() => c.scrollOffset < 0 && prev.opacity > 0, 5000, "glide and fade under way")
        verify(c.gliding)
        verify(prev.opacity <= 1)
        next.clicked.connect(() => atSecondClick = c.scrollOffset)
        mouseClick(next)
        verify(atSecondClick < 0 && atSecondClick > -576, "mid-glide offset " + atSecondClick)
        const target = Math.max(atSecondClick - 576, -2840)
        settle(c)
        fuzzyCompare(c.scrollOffset, target, 0.5)
        verify(c.scrollOffset > -1152, "the second step counts from the mid-glide position")
    }

    function test_widening_keeps_the_offset() {
        const c = make(20)
        for (let i = 0; i < 5; ++i) {
            mouseClick(child(c, "nextArrow"))
            settle(c)
        }
        compare(c.scrollOffset, -2840)
        c.width = 1200
        waitForRendering(c)
        compare(c.maxScroll, 2640)
        compare(c.scrollOffset, -2840)
        settle(c)
        compare(child(c, "nextArrow").opacity, 0)
        mouseClick(child(c, "previousArrow"))
        settle(c)
        compare(c.scrollOffset, -2264)
    }

    function test_arrows_accessible_and_pressable() {
        const c = make(20)
        const next = child(c, "nextArrow")
        compare(next.Accessible.role, Accessible.Button)
        compare(next.Accessible.name, "›")
        compare(child(c, "previousArrow").Accessible.name, "‹")
        compare(child(c, "card2").Accessible.name, "App 2")
    }
}
