import QtQuick
import QtQuick.Controls
import QtTest
import Vorel
import VorelTest

VorelTestCase {
    id: testCase
    name: "SettingsScreen"
    when: windowShown
    visible: true
    width: 900
    height: 560

    // The page as the window places it: the inputs bound to a store, edits written back to it.
    QtObject {
        id: store
        property string provider: "Flatpak"
        property bool ignore: false
    }

    Component {
        id: linkedComponent
        SettingsScreen {
            width: testCase.width
            height: testCase.height
            preferredProvider: store.provider
            ignoreNativePreference: store.ignore
            onPreferredProviderEdited: providerName => store.provider = providerName
            onIgnoreNativePreferenceEdited: ignore => store.ignore = ignore
        }
    }

    Component {
        id: plainComponent
        SettingsScreen {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function init() {
        store.provider = "Flatpak"
        store.ignore = false
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase,
                                     { target: target, signalName: signalName })
    }

    function linked() {
        const page = createTemporaryObject(linkedComponent, testCase)
        waitForRendering(page)
        return page
    }

    // Opens the combo box and clicks the entry of that text.
    function choose(page, text) {
        const combo = child(page, "providerCombo")
        mouseClick(combo)
        tryCompare(combo.popup, "opened", true)
        const index = combo.find(text)
        verify(index >= 0, text)
        const entry = combo.popup.contentItem.itemAtIndex(index)
        verify(entry !== null)
        mouseClick(entry)
        tryCompare(combo.popup, "visible", false)
    }

    function test_texts_and_choices() {
        const page = linked()
        compare(child(page, "backButton").text, "\u2190 Back")
        compare(child(page, "title").text, "Settings")
        compare(child(page, "title").font.pixelSize, 20)
        compare(child(page, "title").font.weight, 700)
        compare(child(page, "providerLabel").text, "Preferred provider:")
        compare(child(page, "nativeListLabel").text, "Ignore native preference list:")
        compare(child(page, "saveButton").text, "Save")
        const combo = child(page, "providerCombo")
        compare(combo.count, 2)
        compare(combo.textAt(0), "Flatpak")
        compare(combo.textAt(1), "Native")
        compare(child(page, "nativeListCheck").text, "")
        for (const name of ["title", "providerLabel", "nativeListLabel"])
            compare(child(page, name).color, Theme.foreground, name)
    }

    function test_the_combo_shows_the_stored_text_unchanged_data() {
        return [{ tag: "Flatpak" }, { tag: "Native" }, { tag: "Lutris" }, { tag: "AppImage" },
                { tag: "" }]
    }

    function test_the_combo_shows_the_stored_text_unchanged(data) {
        store.provider = data.tag
        const page = linked()
        const combo = child(page, "providerCombo")
        compare(combo.displayText, data.tag)
        // The list still offers only the two choices; the index is left at the first entry.
        compare(combo.count, 2)
        compare(combo.currentIndex, 0)
    }

    function test_choosing_an_entry_reports_it_and_the_window_value_wins() {
        store.provider = "Lutris"
        const page = linked()
        const edited = spy(page, "preferredProviderEdited")
        choose(page, "Native")
        compare(edited.count, 1)
        compare(edited.signalArguments[0][0], "Native")
        compare(store.provider, "Native")
        compare(child(page, "providerCombo").displayText, "Native")
        // The input is still bound: a later change of the window's value shows at once.
        store.provider = "AppImage"
        compare(page.preferredProvider, "AppImage")
        compare(child(page, "providerCombo").displayText, "AppImage")
        choose(page, "Flatpak")
        compare(store.provider, "Flatpak")
        compare(edited.signalArguments[1][0], "Flatpak")
    }

    function test_the_page_never_writes_its_own_inputs() {
        // Nobody stores the edits: the page keeps showing its inputs.
        const page = createTemporaryObject(plainComponent, testCase,
                                           { preferredProvider: "Lutris" })
        waitForRendering(page)
        const edited = spy(page, "preferredProviderEdited")
        const toggled = spy(page, "ignoreNativePreferenceEdited")
        choose(page, "Native")
        mouseClick(child(page, "nativeListCheck"))
        compare(edited.signalArguments[0][0], "Native")
        compare(toggled.signalArguments[0][0], true)
        compare(page.preferredProvider, "Lutris")
        compare(page.ignoreNativePreference, false)
        compare(child(page, "providerCombo").displayText, "Lutris")
        compare(child(page, "nativeListCheck").checked, false)
    }

    function test_the_check_box_reports_toggles_and_follows_the_window() {
        const page = linked()
        const check = child(page, "nativeListCheck")
        const toggled = spy(page, "ignoreNativePreferenceEdited")
        mouseClick(check)
        compare(toggled.signalArguments[0][0], true)
        compare(store.ignore, true)
        compare(check.checked, true)
        mouseClick(check)
        compare(toggled.signalArguments[1][0], false)
        compare(store.ignore, false)
        store.ignore = true
        compare(check.checked, true)
        keyClick(Qt.Key_Space)  // the box has focus after the click
        compare(store.ignore, false)
        compare(check.checked, false)
    }

    function test_save_sends_the_current_values_and_back_goes_back() {
        store.provider = "AppImage"
        store.ignore = true
        const page = linked()
        const save = spy(page, "saveRequested")
        const back = spy(page, "backRequested")
        mouseClick(child(page, "saveButton"))
        compare(save.count, 1)
        compare(save.signalArguments[0][0], "AppImage")
        compare(save.signalArguments[0][1], true)
        choose(page, "Native")
        mouseClick(child(page, "nativeListCheck"))
        mouseClick(child(page, "saveButton"))
        compare(save.signalArguments[1][0], "Native")
        compare(save.signalArguments[1][1], false)
        compare(back.count, 0)
        mouseClick(child(page, "backButton"))
        compare(back.count, 1)
        compare(save.count, 2)
    }

    function test_layout_of_a_wide_and_a_narrow_page_data() {
        return [{ tag: "wide", width: 900 }, { tag: "narrow", width: 450 }]
    }

    function test_layout_of_a_wide_and_a_narrow_page(data) {
        const page = linked()
        page.width = data.width
        waitForRendering(page)
        for (const name of ["backButton", "title", "saveButton"]) {
            const item = child(page, name)
            compare(item.mapToItem(page, 0, 0).x, 16, name)
            compare(item.width, data.width - 32, name)
        }
        compare(child(page, "backButton").mapToItem(page, 0, 0).y, 16)
        for (const name of ["providerLabel", "nativeListLabel"]) {
            const label = child(page, name)
            verify(label.width >= 160, name + " " + label.width)
            compare(label.verticalAlignment, Text.AlignVCenter, name)
        }
        const combo = child(page, "providerCombo")
        const label = child(page, "providerLabel")
        compare(combo.mapToItem(page, 0, 0).x, label.mapToItem(page, 0, 0).x + label.width + 12)
    }

    function test_a_low_page_scrolls_to_reach_save() {
        const page = linked()
        const flick = child(page, "flickable")
        compare(flick.contentHeight, 480)
        compare(flick.contentWidth, page.width)
        verify(page.clip)
        compare(child(page, "scrollBar").policy, ScrollBar.AlwaysOff)
        page.height = 200
        compare(flick.contentHeight, 480)
        compare(child(page, "scrollBar").policy, ScrollBar.AlwaysOn)
        const save = child(page, "saveButton")
        verify(save.mapToItem(page, 0, 0).y + save.height > page.height, "Save starts hidden")
        // The wheel turned downwards over the page, notch by notch, brings Save into view.
        const inView = () => {
            const top = save.mapToItem(page, 0, 0).y
            return top >= 0 && top + save.height <= page.height
        }
        for (let i = 0; i < 20 && !inView(); ++i) {
            mouseWheel(page, page.width / 2, page.height / 2, 0, -120)
            tryCompare(flick, "moving", false)
        }
        verify(inView(), "Save reached at " + flick.contentY)
        verify(flick.contentY > 0)
        const spySave = spy(page, "saveRequested")
        mouseClick(save)
        compare(spySave.count, 1)
        // Turned on, the page stops at the end of its 480 px.
        for (let i = 0; i < 20; ++i)
            mouseWheel(page, page.width / 2, page.height / 2, 0, -120)
        tryCompare(flick, "contentY", 280)
    }
}
