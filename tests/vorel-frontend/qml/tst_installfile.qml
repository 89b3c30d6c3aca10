import QtQuick
import QtTest
import Vorel
import VorelTest

VorelTestCase {
    id: testCase
    name: "InstallFileScreen"
    when: windowShown
    visible: true
    width: 900
    height: 560

    Component {
        id: screenComponent
        InstallFileScreen {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function make(props) {
        return createTemporaryObject(screenComponent, testCase, props)
    }

    // The texts of the shown elements of the column, top to bottom, once the column has placed
    // them.
    function shownTexts(screen) {
        const column = child(screen, "column")
        tryVerify(() => !isPolishScheduled(column))
        const shown = []
        for (let i = 0; i < column.children.length; ++i) {
            const element = column.children[i]
            if (!element.visible)
                continue
            const item = element.item !== undefined ? element.item : element
            shown.push({ y: element.y, text: item.text, height: element.height })
        }
        shown.sort((a, b) => a.y - b.y)
        return shown
    }

    function test_visibility_for_every_combination_of_the_flags_data() {
        const install = "Install via Distrobox"
        const appimage = "Install as AppImage"
        const flathub = "Install VLC from Flathub instead"
        const searching = "Searching for Flathub alternative..."
        return [
            { tag: "appimage, none, not searched", appimage: true, alt: false, searched: false,
              texts: ["Install AppImage", "a.AppImage", appimage, "Cancel"] },
            { tag: "appimage, none, searched", appimage: true, alt: false, searched: true,
              texts: ["Install AppImage", "a.AppImage", appimage, "Cancel"] },
            { tag: "appimage, alternative, not searched", appimage: true, alt: true, searched: false,
              texts: ["Install AppImage", "a.AppImage", appimage, flathub, "Cancel"] },
            { tag: "appimage, alternative, searched", appimage: true, alt: true, searched: true,
              texts: ["Install AppImage", "a.AppImage", appimage, flathub, "Cancel"] },
            { tag: "package, searching", appimage: false, alt: false, searched: false,
              texts: ["Install Package", "a.AppImage", install, searching, "Cancel"] },
            { tag: "package, nothing found", appimage: false, alt: false, searched: true,
              texts: ["Install Package", "a.AppImage", install, "Cancel"] },
            { tag: "package, alternative, not searched", appimage: false, alt: true,
              searched: false, texts: ["Install Package", "a.AppImage", install, flathub, "Cancel"] },
            { tag: "package, alternative found", appimage: false, alt: true, searched: true,
              texts: ["Install Package", "a.AppImage", install, flathub, "Cancel"] },
        ]
    }

    function test_visibility_for_every_combination_of_the_flags(data) {
        const screen = make({ fileName: "a.AppImage", isAppimage: data.appimage,
                              hasAlternative: data.alt, alternativeSearched: data.searched,
                              alternativeName: "VLC" })
        // Hidden elements do not exist at all.
        compare(child(screen, "appimageButton") !== null, data.appimage)
        compare(child(screen, "distroboxButton") !== null, !data.appimage)
        compare(child(screen, "flathubButton") !== null, data.alt)
        compare(child(screen, "searchingLine") !== null,
                !data.appimage && !data.alt && !data.searched)
        compare(shownTexts(screen).map(e => e.text), data.texts)
    }

    function test_column_is_padded_spaced_and_centred() {
        const screen = make({ fileName: "vlc_3.0.20-1_amd64.deb" })
        const column = child(screen, "column")
        compare(column.x, 48)
        compare(column.width, testCase.width - 96)
        const check = () => {
            const shown = shownTexts(screen)
            for (let i = 1; i < shown.length; ++i)
                compare(shown[i].y, shown[i - 1].y + shown[i - 1].height + 20, shown[i].text)
            const top = column.y + shown[0].y
            const last = shown[shown.length - 1]
            const bottom = testCase.height - (column.y + last.y + last.height)
            verify(Math.abs(top - bottom) <= 1, "free height " + top + " above, " + bottom + " below")
        }
        check()
        const line = child(screen, "searchingSlot")
        const cancel = child(screen, "cancelButton")
        shownTexts(screen)
        const cancelBefore = cancel.mapToItem(screen, 0, 0).y
        const headingBefore = child(screen, "heading").mapToItem(screen, 0, 0).y
        const freed = line.height + 20
        // The search ends without a result: the line goes and the column closes up around its
        // middle.
        screen.alternativeSearched = true
        compare(child(screen, "searchingLine"), null)
        check()
        verify(Math.abs(child(screen, "heading").mapToItem(screen, 0, 0).y
                        - (headingBefore + freed / 2)) <= 1)
        verify(Math.abs(cancel.mapToItem(screen, 0, 0).y - (cancelBefore - freed / 2)) <= 1)
        for (const name of ["heading", "fileName", "distroboxSlot", "cancelButton"])
            compare(child(screen, name).width, testCase.width - 96, name)
    }

    function test_texts_and_their_look() {
        const screen = make({ fileName: "hello_1.0_amd64.deb" })
        const heading = child(screen, "heading")
        compare(heading.font.pixelSize, 22)
        compare(heading.font.weight, 700)
        compare(heading.horizontalAlignment, Text.AlignHCenter)
        compare(heading.color, Theme.foreground)
        const file = child(screen, "fileName")
        compare(file.text, "hello_1.0_amd64.deb")
        compare(file.font.pixelSize, 13)
        compare(String(file.color), "#888888")
        compare(file.horizontalAlignment, Text.AlignHCenter)
        compare(file.textFormat, Text.PlainText)
        const line = child(screen, "searchingLine")
        compare(line.font.pixelSize, 11)
        compare(String(line.color), "#888888")
        compare(line.horizontalAlignment, Text.AlignHCenter)
        for (const name of ["distroboxButton", "cancelButton"])
            verify(child(screen, name).enabled, name)
        compare(heading.Accessible.name, "Install Package")
        compare(file.Accessible.name, "hello_1.0_amd64.deb")
        compare(line.Accessible.name, "Searching for Flathub alternative...")
    }

    function test_the_search_result_arrives_live() {
        const screen = make({ fileName: "vlc_3.0.20-1_amd64.deb" })
        verify(child(screen, "searchingLine") !== null)
        // The controller writes the result in one step.
        screen.alternativeName = "VLC"
        screen.hasAlternative = true
        screen.alternativeSearched = true
        compare(child(screen, "searchingLine"), null)
        const texts = shownTexts(screen).map(e => e.text)
        compare(texts, ["Install Package", "vlc_3.0.20-1_amd64.deb", "Install via Distrobox",
                        "Install VLC from Flathub instead", "Cancel"])
        screen.alternativeName = "VLC media player"
        compare(child(screen, "flathubButton").text, "Install VLC media player from Flathub instead")
    }

    function test_an_empty_alternative_name_still_offers_the_button() {
        const screen = make({ fileName: "x.deb", hasAlternative: true, alternativeSearched: true })
        compare(child(screen, "flathubButton").text, "Install  from Flathub instead")
    }

    function test_a_long_file_name_is_elided_at_its_end_only() {
        const longName = "a-very-longName-package-name-".repeat(12) + "1.0_amd64.deb"
        const screen = make({ fileName: longName })
        const file = child(screen, "fileName")
        verify(file.truncated)
        compare(file.elide, Text.ElideRight)
        compare(file.lineCount, 1)
        compare(child(screen, "heading").elide, Text.ElideNone)
        compare(child(screen, "searchingLine").elide, Text.ElideNone)
        // The accessible label keeps the whole name.
        compare(file.Accessible.name, longName)
    }

    function test_each_click_fires_one_callback_data() {
        return [
            { tag: "Install as AppImage", appimage: true, button: "appimageButton",
              signal: "appimageRequested" },
            { tag: "Install via Distrobox", appimage: false, button: "distroboxButton",
              signal: "distroboxRequested" },
            { tag: "Flathub", appimage: false, button: "flathubButton",
              signal: "flatpakRequested" },
            { tag: "Cancel", appimage: false, button: "cancelButton", signal: "cancelled" },
        ]
    }

    function test_each_click_fires_one_callback(data) {
        const screen = make({ fileName: "f", isAppimage: data.appimage, hasAlternative: true,
                              alternativeName: "F" })
        const spies = {}
        for (const s of ["appimageRequested", "distroboxRequested", "flatpakRequested",
                         "cancelled"])
            spies[s] = createTemporaryObject(spyComponent, testCase,
                                             { target: screen, signalName: s })
        waitForRendering(screen)
        mouseClick(child(screen, data.button))
        for (const s in spies)
            compare(spies[s].count, s === data.signal ? 1 : 0, s)
    }

    function test_no_key_is_bound_on_the_page() {
        const screen = make({ fileName: "f.deb", hasAlternative: true })
        const spies = []
        for (const s of ["appimageRequested", "distroboxRequested", "flatpakRequested",
                         "cancelled"])
            spies.push(createTemporaryObject(spyComponent, testCase,
                                             { target: screen, signalName: s }))
        screen.forceActiveFocus()
        for (const k of [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Escape, Qt.Key_Space])
            keyClick(k)
        for (const s of spies)
            compare(s.count, 0, s.signalName)
    }
}
