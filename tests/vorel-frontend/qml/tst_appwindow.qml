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

    function spy(signalName, target) {
        return createTemporaryObject(spyComponent, testCase,
                                     { target: target ?? ui, signalName: signalName })
    }


    // The logs name the pages as a person would.
    function pageName(page) {
        return { [PageId.Home]: "home", [PageId.Search]: "search",
                 [PageId.Installed]: "installed", [PageId.Detail]: "detail",
                 [PageId.Downloads]: "downloads", [PageId.Settings]: "settings" }[page]
    }

    function slotName(page) {
        return { [PageId.Home]: "homeSlot", [PageId.Detail]: "detailSlot",
                 [PageId.Downloads]: "downloadsSlot", [PageId.InstallFile]: "installFileSlot",
                 [PageId.InstallReference]: "installFlatpakrefSlot",
                 [PageId.Settings]: "settingsSlot" }[page]
    }

    function expectPage(page) {
        compare(ui.currentPage, page)
        for (const s of [PageId.Home, PageId.Detail, PageId.Downloads, PageId.InstallFile,
                         PageId.InstallReference, PageId.Settings]) {
            compare(find(slotName(s)).active, s === page, "slot " + s + " on page " + page)
        }
        compare(find("packageListScreen").visible,
                page === PageId.Search || page === PageId.Installed,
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
        expectPage(PageId.Home)
    }

    function test_each_page_name_shows_its_page_and_nothing_else() {
        for (const page of [PageId.Search, PageId.Installed, PageId.Detail, PageId.Downloads,
                            PageId.InstallFile, PageId.InstallReference, PageId.Settings,
                            PageId.Home]) {
            ui.currentPage = page
            expectPage(page)
        }
        // A name that no page has leaves the area empty.
        ui.currentPage = PageId.Updates
        expectPage(PageId.Updates)
        compare(find("packageListScreen").mode, "updates")
        ui.currentPage = PageId.None
        expectPage(PageId.None)
    }

    function test_pages_are_fresh_but_the_list_page_is_kept() {
        const list = find("packageListScreen")
        const home = find("homeScreen")
        ui.currentPage = PageId.Search
        compare(find("homeScreen"), null)
        compare(list.mode, "search")
        ui.currentPage = PageId.Installed
        verify(find("packageListScreen") === list)
        compare(list.mode, "installed")
        ui.currentPage = PageId.Home
        verify(find("homeScreen") !== null)
    }

    function test_top_bar_switches_page_before_firing() {
        ui.searchRequested.connect(q => log.push("search " + q + " on " + pageName(ui.currentPage)))
        ui.homeClicked.connect(() => log.push("home on " + pageName(ui.currentPage)))
        ui.refreshRequested.connect(() => log.push("refresh on " + pageName(ui.currentPage)))
        ui.refreshUpdatesRequested.connect(() => log.push("updates on " + pageName(ui.currentPage)))
        const bar = find("topBar")
        bar.searchAccepted("  ")
        expectPage(PageId.Search)
        mouseClick(child(bar, "installedButton"))
        expectPage(PageId.Installed)
        mouseClick(child(bar, "installedButton"))
        mouseClick(child(bar, "downloadsButton"))
        expectPage(PageId.Downloads)
        mouseClick(child(bar, "homeButton"))
        expectPage(PageId.Home)
        compare(log, ["search    on search", "refresh on installed", "refresh on installed",
                      "updates on downloads", "home on home"])
        compare(ui.previousPage, PageId.Home)
    }

    function test_settings_button_remembers_the_page() {
        const bar = find("topBar")
        ui.currentPage = PageId.Downloads
        mouseClick(child(bar, "settingsButton"))
        compare(ui.previousPage, PageId.Downloads)
        expectPage(PageId.Settings)
        // Pressed again on the settings page: previous-page names the page itself, so Back goes
        // home instead of staying, without a callback (the settings page's Back fires none).
        mouseClick(child(bar, "settingsButton"))
        compare(ui.previousPage, PageId.Settings)
        const back = spy("backToHome")
        mouseClick(child(find("settingsScreen"), "backButton"))
        expectPage(PageId.Home)
        compare(back.count, 0)
    }

    function test_search_result_detail_and_back() {
        const back = spy("backToHome")
        const detail = spy("detailRequested")
        ui.currentPage = PageId.Search
        ui.detailRequested.connect(id => log.push(id + " previous " + pageName(ui.previousPage)))
        find("packageListScreen").packageClicked("org.videolan.VLC")
        compare(log, ["org.videolan.VLC previous search"])
        compare(detail.count, 1)
        // The list page never changes the page itself; the controller opens the detail page.
        expectPage(PageId.Search)
        ui.currentPage = PageId.Detail
        expectPage(PageId.Detail)
        find("detailScreen").backRequested()
        compare(back.count, 0)
        expectPage(PageId.Search)
    }

    function test_home_card_detail_and_back() {
        const back = spy("backToHome")
        ui.currentPage = PageId.Installed
        ui.previousPage = PageId.Installed
        ui.currentPage = PageId.Home
        find("homeScreen").appClicked("org.gnome.Maps")
        compare(ui.previousPage, PageId.Home)
        ui.currentPage = PageId.Detail
        ui.backToHome.connect(() => log.push("back_to_home on " + pageName(ui.currentPage)))
        find("detailScreen").backRequested()
        compare(back.count, 1)
        compare(log, ["back_to_home on detail"])
        expectPage(PageId.Home)
    }

    function test_settings_opened_from_detail() {
        const back = spy("backToHome")
        ui.previousPage = PageId.Search
        ui.currentPage = PageId.Detail
        mouseClick(child(find("topBar"), "settingsButton"))
        compare(ui.previousPage, PageId.Detail)
        find("settingsScreen").backRequested()
        expectPage(PageId.Detail)
        compare(back.count, 0)
        // previous-page is now "detail": Back on the detail page goes home instead of staying,
        // through back_to_home like any Back that lands there.
        ui.backToHome.connect(() => log.push("back_to_home on " + pageName(ui.currentPage)))
        mouseClick(child(find("detailScreen"), "backButton"))
        expectPage(PageId.Home)
        compare(back.count, 1)
        compare(log, ["back_to_home on detail"])
        compare(ui.previousPage, PageId.Detail)
    }

    function test_list_page_requests() {
        ui.currentPage = PageId.Installed
        const list = find("packageListScreen")
        const cases = [["installClicked", "installRequested"], ["removeClicked", "removeRequested"],
                       ["updateClicked", "updateRequested"]]
        for (const c of cases) {
            const s = spy(c[1])
            list[c[0]]("appimage:tool")
            compare(s.count, 1, c[0])
            compare(s.signalArguments[0][0], "appimage:tool")
        }
        compare(ui.previousPage, PageId.Home)
        expectPage(PageId.Installed)
    }

    function test_home_page_inputs_and_category() {
        const home = find("homeScreen")
        verify(home.categories === ui.home.categories)
        verify(home.popularApps === ui.home.popularApps)
        verify(home.recentApps === ui.home.recentApps)
        ui.home.loading = true
        compare(home.loading, true)
        const s = spy("categorySelected", ui.home)
        home.categoryClicked("Game")
        compare(s.signalArguments[0][0], "Game")
        compare(ui.previousPage, PageId.Home)
        const list = find("packageListScreen")
        verify(list.packageRows === ui.list.packageRows)
        ui.list.loading = true
        compare(list.loading, true)
    }

    function test_detail_page_inputs_and_requests() {
        ui.currentPage = PageId.Detail
        const page = find("detailScreen")
        ui.detail.busy = true
        ui.detail.loading = true
        ui.settings.preferredProvider = "Lutris"
        compare(page.busy, true)
        compare(page.loading, true)
        compare(page.preferredProvider, "Lutris")
        compare(page.detail.name, "")
        compare(page.screenshots.length, 0)
        const cases = [["installRequested", "installRequested", "a.b.C", ui],
                       ["removeRequested", "removeRequested", "a.b.C", ui],
                       ["openUrl", "openUrl", "https://example.org/", ui.detail]]
        for (const c of cases) {
            const s = spy(c[1], c[3])
            page[c[0]](c[2])
            compare(s.count, 1)
            compare(s.signalArguments[0][0], c[2])
        }
        expectPage(PageId.Detail)
    }

    function test_downloads_page_inputs_and_requests() {
        ui.currentPage = PageId.Downloads
        const page = find("downloadManagerScreen")
        verify(page.activeTransactions === ui.downloads.activeTransactions)
        verify(page.pendingTransactions === ui.downloads.pendingTransactions)
        verify(page.completedTransactions === ui.downloads.completedTransactions)
        verify(page.availableUpdates === ui.downloads.availableUpdates)
        ui.downloads.updatingAll = true
        ui.downloads.checkingUpdates = true
        compare(page.updatingAll, true)
        compare(page.checkingUpdates, true)
        const plain = [["refreshUpdatesRequested", "refreshUpdatesRequested", ui],
                       ["clearCompletedRequested", "clearCompletedRequested", ui.downloads],
                       ["updateAllRequested", "updateAllRequested", ui.downloads]]
        for (const c of plain) {
            const s = spy(c[1], c[2])
            page[c[0]]()
            compare(s.count, 1, c[0])
        }
        const cancel = spy("cancelRequested", ui.downloads)
        const cancelQueued = spy("cancelQueuedRequested", ui.downloads)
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
        expectPage(PageId.Downloads)
    }

    function test_install_pages_inputs_and_requests() {
        ui.installFile.fileName = "vlc.deb"
        ui.installFile.isAppimage = true
        ui.installFile.hasAlternative = true
        ui.installFile.alternativeSearched = true
        ui.installFile.alternativeName = "VLC"
        ui.currentPage = PageId.InstallFile
        const file = find("installFileScreen")
        compare(file.fileName, "vlc.deb")
        compare(file.isAppimage, true)
        compare(file.hasAlternative, true)
        compare(file.alternativeSearched, true)
        compare(file.alternativeName, "VLC")
        const fileCases = [["appimageRequested", "appimageRequested"],
                           ["distroboxRequested", "distroboxRequested"],
                           ["flatpakRequested", "flatpakRequested"],
                           ["cancelled", "cancelled"]]
        for (const c of fileCases) {
            const s = spy(c[1], ui.installFile)
            file[c[0]]()
            compare(s.count, 1, c[0])
        }
        expectPage(PageId.InstallFile)

        ui.installReference.name = "org.x.Y"
        ui.installReference.title = "Y"
        ui.installReference.url = "https://dl.example.org/y.flatpakref"
        ui.installReference.unsignedRepository = true
        ui.currentPage = PageId.InstallReference
        const ref = find("installFlatpakrefScreen")
        compare(ref.name, "org.x.Y")
        compare(ref.title, "Y")
        compare(ref.url, "https://dl.example.org/y.flatpakref")
        verify(ref.unsignedRepository)
        const confirmed = spy("confirmed", ui.installReference)
        const cancelled = spy("cancelled", ui.installReference)
        ref.confirmed()
        ref.cancelled()
        compare(confirmed.count, 1)
        compare(cancelled.count, 1)
        expectPage(PageId.InstallReference)
    }

    function test_settings_values_are_linked_both_ways() {
        ui.settings.preferredProvider = "AppImage"
        ui.settings.ignoreNativePreference = true
        ui.currentPage = PageId.Settings
        const page = find("settingsScreen")
        compare(page.preferredProvider, "AppImage")
        compare(page.ignoreNativePreference, true)
        // The page reports edits; the window stores them, and the page shows them through its
        // bindings, which stay in place.
        page.preferredProviderEdited("Native")
        page.ignoreNativePreferenceEdited(false)
        compare(ui.settings.preferredProvider, "Native")
        compare(ui.settings.ignoreNativePreference, false)
        compare(page.preferredProvider, "Native")
        compare(page.ignoreNativePreference, false)
        ui.settings.preferredProvider = "Lutris"
        compare(page.preferredProvider, "Lutris")
        ui.settings.ignoreNativePreference = true
        compare(page.ignoreNativePreference, true)
        const save = spy("saveRequested", ui.settings)
        page.saveRequested("Lutris", true)
        compare(save.count, 1)
        compare(save.signalArguments[0][0], "Lutris")
        compare(save.signalArguments[0][1], true)
        // A new settings page starts from the window's values.
        ui.currentPage = PageId.Home
        ui.settings.preferredProvider = "Flatpak"
        ui.currentPage = PageId.Settings
        compare(find("settingsScreen").preferredProvider, "Flatpak")
    }

    // The user's way: choose in the combo box, tick the box, Save, Back.
    function test_settings_edits_reach_the_window_before_save() {
        ui.settings.preferredProvider = "Lutris"
        ui.previousPage = PageId.Installed
        ui.currentPage = PageId.Settings
        const page = find("settingsScreen")
        waitForRendering(page)
        const combo = child(page, "providerCombo")
        compare(combo.displayText, "Lutris")
        mouseClick(combo)
        tryCompare(combo.popup, "opened", true)
        mouseClick(combo.popup.contentItem.itemAtIndex(1))
        tryCompare(combo.popup, "visible", false)
        compare(ui.settings.preferredProvider, "Native")
        compare(combo.displayText, "Native")
        mouseClick(child(page, "nativeListCheck"))
        compare(ui.settings.ignoreNativePreference, true)
        const save = spy("saveRequested", ui.settings)
        mouseClick(child(page, "saveButton"))
        compare(save.count, 1)
        compare(save.signalArguments[0][0], "Native")
        compare(save.signalArguments[0][1], true)
        expectPage(PageId.Settings)
        mouseClick(child(page, "backButton"))
        expectPage(PageId.Installed)
        // Not saved again, still kept: the next visit shows the window's values.
        ui.currentPage = PageId.Settings
        compare(child(find("settingsScreen"), "providerCombo").displayText, "Native")
        verify(child(find("settingsScreen"), "nativeListCheck").checked)
    }

    function test_install_page_buttons_reach_the_window_callbacks() {
        ui.installFile.fileName = "hello_1.0_amd64.deb"
        ui.currentPage = PageId.InstallFile
        let page = find("installFileScreen")
        waitForRendering(page)
        const distrobox = spy("distroboxRequested", ui.installFile)
        mouseClick(child(page, "distroboxButton"))
        compare(distrobox.count, 1)
        ui.installFile.hasAlternative = true
        ui.installFile.alternativeName = "Hello"
        compare(child(page, "flathubButton").text, "Install Hello from Flathub instead")
        const flatpak = spy("flatpakRequested", ui.installFile)
        mouseClick(child(page, "flathubButton"))
        compare(flatpak.count, 1)
        ui.installReference.title = "Hello"
        ui.currentPage = PageId.InstallReference
        page = find("installFlatpakrefScreen")
        waitForRendering(page)
        compare(child(page, "titleLine").text, "Hello")
        const confirmed = spy("confirmed", ui.installReference)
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
