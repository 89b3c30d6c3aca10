import QtQuick
import QtTest
import Vorel
import VorelTest

VorelTestCase {
    id: testCase
    name: "AppWindow"
    when: windowShown
    visible: true

    Component {
        id: uiComponent
        WindowInterface {}
    }

    Component {
        id: windowComponent
        AppWindow {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    property var ui
    property var win
    property var log: []

    function init() {
        ui = uiComponent.createObject(testCase)
        win = windowComponent.createObject(null, { ui: ui })
        win.visible = true
        log = []
        waitForRendering(win.contentItem)
    }

    // The window goes first: its bindings read the interface until the end.
    function cleanup() {
        win.destroy()
        ui.destroy()
        wait(0)
    }

    function find(name) {
        return child(win.contentItem, name)
    }

    function spy(signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: ui, signalName: signalName })
    }


    function slotName(page) {
        return { "home": "homeSlot", "detail": "detailSlot", "downloads": "downloadsSlot",
                 "install-file": "installFileSlot", "install-flatpakref": "installFlatpakrefSlot",
                 "settings": "settingsSlot" }[page]
    }

    function expectPage(page) {
        compare(ui.currentPage, page)
        for (const s of ["home", "detail", "downloads", "install-file", "install-flatpakref",
                         "settings"]) {
            compare(find(slotName(s)).active, s === page, "slot " + s + " on page " + page)
        }
        compare(find("packageListScreen").visible, page === "search" || page === "installed",
                "list page on " + page)
    }

    function test_window_settings() {
        compare(win.title, "Vorel Software")
        compare(win.minimumWidth, 900)
        compare(win.minimumHeight, 640)
        compare(find("topBar").height, 52)
        compare(find("statusBar").height, 28)
        const area = find("pageArea")
        compare(area.y, 52)
        compare(area.height, win.height - 80)
        verify(area.clip)
        compare(find("statusBar").y, win.height - 28)
        compare(find("statusBar").children[1].text, "Ready")
        expectPage("home")
    }

    function test_each_page_name_shows_its_page_and_nothing_else() {
        for (const page of ["search", "installed", "detail", "downloads", "install-file",
                            "install-flatpakref", "settings", "home"]) {
            ui.currentPage = page
            expectPage(page)
        }
        // A name that no page has leaves the area empty.
        ui.currentPage = "updates"
        expectPage("updates")
        compare(find("packageListScreen").mode, "updates")
        ui.currentPage = "Home"
        expectPage("Home")
    }

    function test_pages_are_fresh_but_the_list_page_is_kept() {
        const list = find("packageListScreen")
        const home = find("homeScreen")
        ui.currentPage = "search"
        compare(find("homeScreen"), null)
        compare(list.mode, "search")
        ui.currentPage = "installed"
        verify(find("packageListScreen") === list)
        compare(list.mode, "installed")
        ui.currentPage = "home"
        verify(find("homeScreen") !== null)
    }

    function test_top_bar_switches_page_before_firing() {
        ui.searchRequested.connect(q => log.push("search " + q + " on " + ui.currentPage))
        ui.homeClicked.connect(() => log.push("home on " + ui.currentPage))
        ui.refreshRequested.connect(() => log.push("refresh on " + ui.currentPage))
        ui.refreshUpdatesRequested.connect(() => log.push("updates on " + ui.currentPage))
        const bar = find("topBar")
        bar.searchAccepted("  ")
        expectPage("search")
        mouseClick(child(bar, "installedButton"))
        expectPage("installed")
        mouseClick(child(bar, "installedButton"))
        mouseClick(child(bar, "downloadsButton"))
        expectPage("downloads")
        mouseClick(child(bar, "homeButton"))
        expectPage("home")
        compare(log, ["search    on search", "refresh on installed", "refresh on installed",
                      "updates on downloads", "home on home"])
        compare(ui.previousPage, "home")
    }

    function test_settings_button_remembers_the_page() {
        const bar = find("topBar")
        ui.currentPage = "downloads"
        mouseClick(child(bar, "settingsButton"))
        compare(ui.previousPage, "downloads")
        expectPage("settings")
        // Pressed again on the settings page: previous-page names the page itself, so Back goes
        // home instead of staying, without a callback (the settings page's Back fires none).
        mouseClick(child(bar, "settingsButton"))
        compare(ui.previousPage, "settings")
        const back = spy("backToHome")
        mouseClick(child(find("settingsScreen"), "backButton"))
        expectPage("home")
        compare(back.count, 0)
    }

    function test_search_result_detail_and_back() {
        const back = spy("backToHome")
        const detail = spy("detailRequested")
        ui.currentPage = "search"
        ui.detailRequested.connect(id => log.push(id + " previous " + ui.previousPage))
        find("packageListScreen").packageClicked("org.videolan.VLC")
        compare(log, ["org.videolan.VLC previous search"])
        compare(detail.count, 1)
        // The list page never changes the page itself; the controller opens the detail page.
        expectPage("search")
        ui.currentPage = "detail"
        expectPage("detail")
        find("detailScreen").backRequested()
        compare(back.count, 0)
        expectPage("search")
    }

    function test_home_card_detail_and_back() {
        const back = spy("backToHome")
        ui.currentPage = "installed"
        ui.previousPage = "installed"
        ui.currentPage = "home"
        find("homeScreen").appClicked("org.gnome.Maps")
        compare(ui.previousPage, "home")
        ui.currentPage = "detail"
        ui.backToHome.connect(() => log.push("back_to_home on " + ui.currentPage))
        find("detailScreen").backRequested()
        compare(back.count, 1)
        compare(log, ["back_to_home on detail"])
        expectPage("home")
    }

    function test_settings_opened_from_detail() {
        const back = spy("backToHome")
        ui.previousPage = "search"
        ui.currentPage = "detail"
        mouseClick(child(find("topBar"), "settingsButton"))
        compare(ui.previousPage, "detail")
        find("settingsScreen").backRequested()
        expectPage("detail")
        compare(back.count, 0)
        // previous-page is now "detail": Back on the detail page goes home instead of staying,
        // through back_to_home like any Back that lands there.
        ui.backToHome.connect(() => log.push("back_to_home on " + ui.currentPage))
        mouseClick(child(find("detailScreen"), "backButton"))
        expectPage("home")
        compare(back.count, 1)
        compare(log, ["back_to_home on detail"])
        compare(ui.previousPage, "detail")
    }

    function test_list_page_requests() {
        ui.currentPage = "installed"
        const list = find("packageListScreen")
        const cases = [["installClicked", "installRequested"], ["removeClicked", "removeRequested"],
                       ["updateClicked", "updateRequested"]]
        for (const c of cases) {
            const s = spy(c[1])
            list[c[0]]("appimage:tool")
            compare(s.count, 1, c[0])
            compare(s.signalArguments[0][0], "appimage:tool")
        }
        compare(ui.previousPage, "home")
        expectPage("installed")
    }

    function test_home_page_inputs_and_category() {
        const home = find("homeScreen")
        verify(home.categories === ui.categories)
        verify(home.popularApps === ui.popularApps)
        verify(home.recentApps === ui.recentApps)
        ui.homeLoading = true
        compare(home.loading, true)
        const s = spy("categorySelected")
        home.categoryClicked("Game")
        compare(s.signalArguments[0][0], "Game")
        compare(ui.previousPage, "home")
        const list = find("packageListScreen")
        verify(list.packageRows === ui.packageRows)
        ui.listLoading = true
        compare(list.loading, true)
    }

    function test_detail_page_inputs_and_requests() {
        ui.currentPage = "detail"
        const page = find("detailScreen")
        ui.detailBusy = true
        ui.detailLoading = true
        ui.preferredProvider = "Lutris"
        compare(page.busy, true)
        compare(page.loading, true)
        compare(page.preferredProvider, "Lutris")
        compare(page.detail.name, "")
        compare(page.screenshots.length, 0)
        const cases = [["installRequested", "installRequested", "a.b.C"],
                       ["removeRequested", "removeRequested", "a.b.C"],
                       ["openUrl", "openUrl", "https://example.org/"]]
        for (const c of cases) {
            const s = spy(c[1])
            page[c[0]](c[2])
            compare(s.count, 1)
            compare(s.signalArguments[0][0], c[2])
        }
        expectPage("detail")
    }

    function test_downloads_page_inputs_and_requests() {
        ui.currentPage = "downloads"
        const page = find("downloadManagerScreen")
        verify(page.activeTransactions === ui.activeTransactions)
        verify(page.pendingTransactions === ui.pendingTransactions)
        verify(page.completedTransactions === ui.completedTransactions)
        verify(page.availableUpdates === ui.availableUpdates)
        ui.updatingAll = true
        ui.checkingUpdates = true
        compare(page.updatingAll, true)
        compare(page.checkingUpdates, true)
        const plain = [["refreshUpdatesRequested", "refreshUpdatesRequested"],
                       ["clearCompletedRequested", "clearCompletedRequested"],
                       ["updateAllRequested", "updateAllRequested"]]
        for (const c of plain) {
            const s = spy(c[1])
            page[c[0]]()
            compare(s.count, 1, c[0])
        }
        const cancel = spy("cancelRequested")
        const cancelQueued = spy("cancelQueuedRequested")
        page.cancelRequested("t-7", "3")
        compare(cancel.signalArguments[0][0], "t-7")
        // A row still waiting for its transaction id is named by its key, never by an empty id.
        page.cancelRequested("", "4")
        compare(cancel.count, 1)
        compare(cancelQueued.count, 1)
        compare(cancelQueued.signalArguments[0][0], "4")
        const update = spy("updateRequested")
        page.updateRequested("org.x.Y")
        compare(update.signalArguments[0][0], "org.x.Y")
        expectPage("downloads")
    }

    function test_install_pages_inputs_and_requests() {
        ui.installFileName = "vlc.deb"
        ui.installFileIsAppimage = true
        ui.installFileHasAlternative = true
        ui.installFileAlternativeSearched = true
        ui.installFileAlternativeName = "VLC"
        ui.currentPage = "install-file"
        const file = find("installFileScreen")
        compare(file.fileName, "vlc.deb")
        compare(file.isAppimage, true)
        compare(file.hasAlternative, true)
        compare(file.alternativeSearched, true)
        compare(file.alternativeName, "VLC")
        const fileCases = [["appimageRequested", "installFileAppimageRequested"],
                           ["distroboxRequested", "installFileDistroboxRequested"],
                           ["flatpakRequested", "installFileFlatpakRequested"],
                           ["cancelled", "installFileCancelled"]]
        for (const c of fileCases) {
            const s = spy(c[1])
            file[c[0]]()
            compare(s.count, 1, c[0])
        }
        expectPage("install-file")

        ui.installFlatpakrefName = "org.x.Y"
        ui.installFlatpakrefTitle = "Y"
        ui.installFlatpakrefUrl = "https://dl.example.org/y.flatpakref"
        ui.currentPage = "install-flatpakref"
        const ref = find("installFlatpakrefScreen")
        compare(ref.name, "org.x.Y")
        compare(ref.title, "Y")
        compare(ref.url, "https://dl.example.org/y.flatpakref")
        const confirmed = spy("installFlatpakrefConfirmed")
        const cancelled = spy("installFlatpakrefCancelled")
        ref.confirmed()
        ref.cancelled()
        compare(confirmed.count, 1)
        compare(cancelled.count, 1)
        expectPage("install-flatpakref")
    }

    function test_settings_values_are_linked_both_ways() {
        ui.preferredProvider = "AppImage"
        ui.ignoreNativePreference = true
        ui.currentPage = "settings"
        const page = find("settingsScreen")
        compare(page.preferredProvider, "AppImage")
        compare(page.ignoreNativePreference, true)
        // The page reports edits; the window stores them, and the page shows them through its
        // bindings, which stay in place.
        page.preferredProviderEdited("Native")
        page.ignoreNativePreferenceEdited(false)
        compare(ui.preferredProvider, "Native")
        compare(ui.ignoreNativePreference, false)
        compare(page.preferredProvider, "Native")
        compare(page.ignoreNativePreference, false)
        ui.preferredProvider = "Lutris"
        compare(page.preferredProvider, "Lutris")
        ui.ignoreNativePreference = true
        compare(page.ignoreNativePreference, true)
        const save = spy("saveSettings")
        page.saveRequested("Lutris", true)
        compare(save.count, 1)
        compare(save.signalArguments[0][0], "Lutris")
        compare(save.signalArguments[0][1], true)
        // A new settings page starts from the window's values.
        ui.currentPage = "home"
        ui.preferredProvider = "Flatpak"
        ui.currentPage = "settings"
        compare(find("settingsScreen").preferredProvider, "Flatpak")
    }

    // The user's way: choose in the combo box, tick the box, Save, Back.
    function test_settings_edits_reach_the_window_before_save() {
        ui.preferredProvider = "Lutris"
        ui.previousPage = "installed"
        ui.currentPage = "settings"
        const page = find("settingsScreen")
        waitForRendering(page)
        const combo = child(page, "providerCombo")
        compare(combo.displayText, "Lutris")
        mouseClick(combo)
        tryCompare(combo.popup, "opened", true)
        mouseClick(combo.popup.contentItem.itemAtIndex(1))
        tryCompare(combo.popup, "visible", false)
        compare(ui.preferredProvider, "Native")
        compare(combo.displayText, "Native")
        mouseClick(child(page, "nativeListCheck"))
        compare(ui.ignoreNativePreference, true)
        const save = spy("saveSettings")
        mouseClick(child(page, "saveButton"))
        compare(save.count, 1)
        compare(save.signalArguments[0][0], "Native")
        compare(save.signalArguments[0][1], true)
        expectPage("settings")
        mouseClick(child(page, "backButton"))
        expectPage("installed")
        // Not saved again, still kept: the next visit shows the window's values.
        ui.currentPage = "settings"
        compare(child(find("settingsScreen"), "providerCombo").displayText, "Native")
        verify(child(find("settingsScreen"), "nativeListCheck").checked)
    }

    function test_install_page_buttons_reach_the_window_callbacks() {
        ui.installFileName = "hello_1.0_amd64.deb"
        ui.currentPage = "install-file"
        let page = find("installFileScreen")
        waitForRendering(page)
        const distrobox = spy("installFileDistroboxRequested")
        mouseClick(child(page, "distroboxButton"))
        compare(distrobox.count, 1)
        ui.installFileHasAlternative = true
        ui.installFileAlternativeName = "Hello"
        compare(child(page, "flathubButton").text, "Install Hello from Flathub instead")
        const flatpak = spy("installFileFlatpakRequested")
        mouseClick(child(page, "flathubButton"))
        compare(flatpak.count, 1)
        ui.installFlatpakrefTitle = "Hello"
        ui.currentPage = "install-flatpakref"
        page = find("installFlatpakrefScreen")
        waitForRendering(page)
        compare(child(page, "titleLine").text, "Hello")
        const confirmed = spy("installFlatpakrefConfirmed")
        mouseClick(child(page, "installButton"))
        compare(confirmed.count, 1)
    }

    function test_status_and_count_follow_the_window() {
        const bar = find("statusBar")
        ui.statusText = "Connected to Vorel daemon."
        compare(bar.text, "Connected to Vorel daemon.")
        ui.updateCount = 7
        compare(find("topBar").updateCount, 7)
        verify(child(find("topBar"), "countBadge") !== null)
    }
}
