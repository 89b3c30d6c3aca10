import QtQuick
import QtTest
import Vorel
import VorelTest

VorelTestCase {
    id: testCase
    name: "DownloadManagerScreen"
    when: windowShown
    visible: true
    width: 900
    height: 700

    Component {
        id: screenComponent
        DownloadManagerScreen {
            width: 900
            height: 700
        }
    }

    Component {
        id: rowComponent
        TransactionRow {
            width: 700
        }
    }

    Component {
        id: updateRowComponent
        UpdateRow {
            width: 700
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // Every delegate row below item, in drawing order.
    function rowsIn(item, name) {
        const found = []
        const walk = node => {
            if (node.objectName === name)
                found.push(node)
            for (let i = 0; i < node.children.length; ++i)
                walk(node.children[i])
        }
        walk(item)
        return found
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase,
                                     { target: target, signalName: signalName })
    }

    function make(component, props) {
        const item = createTemporaryObject(component, testCase, props || {})
        waitForRendering(item)
        return item
    }

    function tx(fields) {
        return Object.assign({ error: "", icon: "", id: "", name: "App", progress: 0,
                               status: "running", kind: "install", key: "1" }, fields)
    }

    function txModel(list) {
        return fixture.model("transaction", list)
    }

    function sectionOf(screen, slot) {
        const loader = child(screen, slot)
        return loader && loader.active ? loader.item : null
    }

    function fade(c, factor) {
        return Qt.rgba(c.r, c.g, c.b, c.a * factor)
    }

    // Colours compared channel by channel, to within the 8-bit rounding of their alpha.
    function sameColor(a, b) {
        const x = Qt.color(a)
        const y = Qt.color(b)
        return Math.abs(x.r - y.r) < 0.01 && Math.abs(x.g - y.g) < 0.01
               && Math.abs(x.b - y.b) < 0.01 && Math.abs(x.a - y.a) < 0.01
    }

    // --- TransactionRow ---------------------------------------------------------------------

    function test_status_text_colour_and_parts_data() {
        const dim = fade(Theme.foreground, 0.6)
        return [
            { tag: "running 0", status: "running", progress: 0, text: "0%", color: "#3b82f6",
              weight: 600, bar: true, error: false },
            { tag: "running 0.5", status: "running", progress: 0.5, text: "50%",
              color: "#3b82f6", weight: 600, bar: true, error: false },
            { tag: "running 0.999", status: "running", progress: 0.999, text: "99%",
              color: "#3b82f6", weight: 600, bar: true, error: false },
            { tag: "running 0.57", status: "running", progress: 0.57, text: "57%",
              color: "#3b82f6", weight: 600, bar: true, error: false },
            { tag: "running 1", status: "running", progress: 1, text: "100%", color: "#3b82f6",
              weight: 600, bar: true, error: false },
            { tag: "running NaN", status: "running", progress: NaN, text: "0%",
              color: "#3b82f6", weight: 600, bar: true, error: false },
            { tag: "pending", status: "pending", progress: 0.4, text: "Queued", color: dim,
              weight: 400, bar: true, error: false },
            { tag: "completed", status: "completed", progress: 1, text: "Done",
              color: "#22c55e", weight: 400, bar: false, error: false },
            { tag: "failed", status: "failed", progress: 0.3, text: "Failed", color: "#ef4444",
              weight: 400, bar: false, error: true },
            { tag: "Running", status: "Running", progress: 0.3, text: "", color: dim,
              weight: 400, bar: false, error: false },
            { tag: "empty", status: "", progress: 0.3, text: "", color: dim, weight: 400,
              bar: false, error: false },
        ]
    }

    function test_status_text_colour_and_parts(data) {
        const row = make(rowComponent, { transaction: tx({ status: data.status,
                                                           progress: data.progress }) })
        const status = child(row, "statusText")
        compare(status.text, data.text)
        verify(sameColor(status.color, data.color), String(status.color))
        compare(status.font.weight, data.weight)
        compare(child(row, "progressSlot").active, data.bar)
        compare(child(row, "cancelSlot").active, data.bar)
        compare(child(row, "errorSlot").active, data.error)
        compare(row.height, 68)
    }

    function test_verb_data() {
        return [
            { tag: "install", kind: "install", verb: "Installing" },
            { tag: "flatpakref", kind: "flatpakref", verb: "Installing" },
            { tag: "remove", kind: "remove", verb: "Removing" },
            { tag: "update", kind: "update", verb: "Updating" },
            { tag: "empty", kind: "", verb: "Updating" },
            { tag: "other", kind: "Install", verb: "Updating" },
        ]
    }

    function test_verb(data) {
        const row = make(rowComponent, { transaction: tx({ kind: data.kind }) })
        compare(child(row, "verbText").text, data.verb)
    }

    function test_fill_width_and_animation() {
        const row = make(rowComponent, { transaction: tx({ status: "pending", progress: 0.7 }) })
        const track = child(row, "progressTrack")
        const fill = child(row, "progressFill")
        compare(fill.width, 0)
        compare(track.height, 4)
        // Queued to running: the bar stays and its fill grows from zero over 300 ms.
        row.transaction = tx({ status: "running", progress: 0.5 })
        verify(fill.width < track.width * 0.5)
        tryCompare(fill, "width", track.width * 0.5, 2000)
        row.transaction = tx({ status: "running", progress: 1.0 })
        verify(fill.width < track.width)
        tryCompare(fill, "width", track.width, 2000)
    }

    function test_failed_row_shows_error_and_no_cancel() {
        const row = make(rowComponent, { transaction: tx({ status: "failed", error: "Cancelled",
                                                           name: "Hello" }) })
        compare(child(row, "errorText").text, "Cancelled")
        verify(sameColor(child(row, "errorText").color, "#ef4444"))
        compare(child(row, "nameText").text, "Hello")
        // An empty error still makes the (empty) line.
        row.transaction = tx({ status: "failed", error: "" })
        verify(child(row, "errorSlot").active)
        compare(child(row, "errorText").text, "")
    }

    // A failure message that runs over several lines shows its first line in the Completed
    // section, cut only where the row's width ends, also after the window changes its width.
    function test_error_line_shows_the_first_line_data() {
        return [
            { tag: "two lines", error: "error: Failed to install org.example.App\nsecond line",
              shown: "error: Failed to install org.example.App", truncated: false },
            { tag: "carriage returns", error: "error: Failed to install\r\n\r\ndetails",
              shown: "error: Failed to install", truncated: false },
            { tag: "long first line", error: "error: " + "x".repeat(400) + "\nmore",
              shown: "error: " + "x".repeat(400), truncated: true },
        ]
    }

    function test_error_line_shows_the_first_line(data) {
        const screen = make(screenComponent, {
            completedTransactions: txModel([tx({ status: "failed", error: data.error })]) })
        const completed = sectionOf(screen, "completedSlot")
        for (const width of [900, 600, 900]) {
            screen.width = width
            waitForRendering(screen)
            const error = child(completed, "errorText")
            const middle = child(completed, "middleColumn")
            compare(error.lineCount, 1)
            verify(error.text.startsWith(data.shown), error.text)
            compare(error.truncated, data.truncated)
            fuzzyCompare(error.width, middle.width, 0.5)
            // The first line is drawn whole where it fits, else up to the row's width.
            if (data.truncated)
                verify(error.contentWidth > middle.width - 40, "drawn " + error.contentWidth)
            else
                verify(error.contentWidth >= error.implicitWidth - 0.5,
                       "drawn " + error.contentWidth + " of " + error.implicitWidth)
            verify(error.contentWidth <= middle.width + 0.5)
            compare(error.Accessible.name, error.text)
        }
    }

    function test_row_geometry() {
        const row = make(rowComponent, { transaction: tx({}) })
        const at = item => item.mapToItem(row, 0, 0)
        const box = child(row, "iconBox")
        compare(at(box).x, 20)
        compare(at(box).y, 10)
        compare(box.width, 48)
        compare(at(child(row, "icon")).x, 26)
        compare(at(child(row, "middleColumn")).x, 82)
        const right = child(row, "rightColumn")
        compare(right.width, 64)
        fuzzyCompare(at(right).x + right.width, 680, 0.5)
        compare(child(row, "separator").y, 67)
        compare(child(row, "cancelButton").height, 24)
        // A long name is cut; the verb keeps its width.
        row.transaction = tx({ name: "A very long name ".repeat(30) })
        verify(child(row, "nameText").truncated)
    }

    function test_cancel_passes_id_and_key() {
        const row = make(rowComponent, { transaction: tx({ status: "pending", id: "",
                                                           key: "7" }) })
        const cancel = spy(row, "cancelRequested")
        const button = child(row, "cancelButton")
        mouseMove(button, 2, 2)
        tryCompare(button, "color", "#ef4444")
        mouseClick(button)
        compare(cancel.count, 1)
        compare(cancel.signalArguments[0][0], "")
        compare(cancel.signalArguments[0][1], "7")
        mouseMove(row, 2, 2)
        tryCompare(button, "color", "#dc2626")
    }

    // --- DownloadManagerScreen --------------------------------------------------------------

    function test_empty_state_only_when_all_lists_are_empty_data() {
        return [
            { tag: "none", lists: [] },
            { tag: "active", lists: ["active"] },
            { tag: "completed", lists: ["completed"] },
            { tag: "updates", lists: ["updates"] },
            { tag: "active and updates", lists: ["active", "updates"] },
            { tag: "all", lists: ["active", "pending", "completed", "updates"] },
        ]
    }

    function test_empty_state_only_when_all_lists_are_empty(data) {
        const has = name => data.lists.indexOf(name) >= 0
        const props = {
            activeTransactions: txModel(has("active") ? [tx({ key: "1" })] : []),
            pendingTransactions: txModel(has("pending") ? [tx({ status: "pending", key: "2" })]
                                                        : []),
            completedTransactions: txModel(has("completed")
                                           ? [tx({ status: "completed", key: "3" })] : []),
            availableUpdates: fixture.model("package", has("updates")
                                            ? [{ id: "org.a.B", name: "B", version: "2" }] : []),
        }
        const screen = make(screenComponent, props)
        compare(child(screen, "emptySlot").active, data.lists.length === 0)
        compare(child(screen, "activeSlot").active, has("active"))
        compare(child(screen, "pendingSlot").active, has("pending"))
        compare(child(screen, "completedSlot").active, has("completed"))
        compare(child(screen, "updatesSlot").active, has("updates"))
        // Present blocks follow one another in their fixed order with no gap.
        let y = child(screen, "divider").y + 1
        for (const slot of ["activeSlot", "pendingSlot", "completedSlot", "updatesSlot",
                            "emptySlot"]) {
            const loader = child(screen, slot)
            if (!loader.active)
                continue
            compare(loader.y, y, slot)
            y += loader.height
        }
        compare(child(screen, "scroll").contentHeight, child(screen, "content").implicitHeight + 32)
        if (data.lists.length === 0) {
            compare(child(screen, "emptyTitle").text, "No active downloads")
            compare(child(screen, "emptyHint").text, "Installs and updates will appear here")
        }
    }

    function test_unset_lists_count_as_empty() {
        const screen = make(screenComponent, {})
        verify(child(screen, "emptySlot").active)
        compare(child(screen, "header").height, 68)
        compare(child(screen, "title").text, "Downloads")
    }

    function test_sections_follow_their_lists() {
        const active = txModel([])
        const screen = make(screenComponent, { activeTransactions: active })
        verify(child(screen, "emptySlot").active)
        fixture.replace(active, "transaction", [tx({ key: "1", name: "One" })])
        verify(!child(screen, "emptySlot").active)
        const section = sectionOf(screen, "activeSlot")
        compare(child(section, "heading").text, "Active (1)")
        fixture.replace(active, "transaction", [tx({ key: "1" }), tx({ key: "2" })])
        compare(child(section, "heading").text, "Active (2)")
        compare(section.implicitHeight, child(section, "headingLine").height + 2 * 68)
        fixture.replace(active, "transaction", [])
        verify(child(screen, "emptySlot").active)
        verify(!child(screen, "activeSlot").active)
    }

    function test_check_for_updates_button() {
        const screen = make(screenComponent, {})
        const refresh = spy(screen, "refreshUpdatesRequested")
        const button = child(screen, "checkButton")
        const label = child(screen, "checkLabel")
        compare(label.text, "Check for Updates")
        compare(button.height, 32)
        compare(button.width, label.implicitWidth + 24)
        fuzzyCompare(button.x + button.width, 900 - 20, 0.5)
        verify(sameColor(label.color, fade(Theme.foreground, 0.9)))
        mouseMove(button, 5, 5)
        tryVerify(() => sameColor(button.color, "#18808080"))
        mouseClick(button)
        compare(refresh.count, 1)
        // The screen changes nothing itself; the controller's flag does.
        compare(label.text, "Check for Updates")
        screen.checkingUpdates = true
        compare(label.text, "Checking...")
        verify(sameColor(label.color, fade(Theme.foreground, 0.5)))
        verify(sameColor(button.color, "transparent"))
        mouseClick(button)
        compare(refresh.count, 1)
        screen.checkingUpdates = false
        mouseClick(button)
        compare(refresh.count, 2)
    }

    function test_cancel_wiring_per_section() {
        const screen = make(screenComponent, {
            activeTransactions: txModel([tx({ id: "tx-a", key: "1" })]),
            pendingTransactions: txModel([tx({ status: "pending", id: "", key: "2" })]),
            completedTransactions: txModel([tx({ status: "failed", id: "tx-c", key: "3",
                                                 error: "boom" })]),
        })
        const cancel = spy(screen, "cancelRequested")
        const activeRow = rowsIn(sectionOf(screen, "activeSlot"), "cancelButton")[0]
        const pendingRow = rowsIn(sectionOf(screen, "pendingSlot"), "cancelButton")[0]
        mouseClick(activeRow)
        mouseClick(pendingRow)
        compare(cancel.count, 2)
        compare(cancel.signalArguments[0][0], "tx-a")
        compare(cancel.signalArguments[1][0], "")
        compare(cancel.signalArguments[1][1], "2")
        // Finished rows offer no Cancel, and a request from one goes nowhere.
        const completed = sectionOf(screen, "completedSlot")
        compare(rowsIn(completed, "cancelButton").length, 0)
        compare(child(completed, "errorText").text, "boom")
        compare(completed.cancellable, false)
    }

    function test_clear_all() {
        const screen = make(screenComponent, {
            completedTransactions: txModel([tx({ status: "completed", key: "1" }),
                                            tx({ status: "failed", key: "2" })]),
        })
        const section = sectionOf(screen, "completedSlot")
        compare(child(section, "heading").text, "Completed (2)")
        const clear = spy(screen, "clearCompletedRequested")
        const button = child(section, "clearAllButton")
        compare(child(section, "clearAllLabel").text, "Clear All")
        compare(button.height, 24)
        fuzzyCompare(button.mapToItem(section, 0, 0).x + button.width, 900 - 20, 0.5)
        compare(button.mapToItem(section, 0, 0).y, 16)
        mouseClick(button)
        mouseClick(button)
        compare(clear.count, 2)
        // The section leaves only when the controller empties the list.
        verify(child(screen, "completedSlot").active)
    }

    function test_rows_update_in_place() {
        const active = txModel([tx({ key: "1", name: "One", progress: 0.1 }),
                                tx({ key: "2", name: "Two", progress: 0.2 })])
        const screen = make(screenComponent, { activeTransactions: active })
        const section = sectionOf(screen, "activeSlot")
        const before = rowsIn(section, "statusText")
        compare(before.length, 2)
        fixture.replace(active, "transaction", [tx({ key: "1", name: "One", progress: 0.5 }),
                                                tx({ key: "2", name: "Two", progress: 0.2 })])
        const after = rowsIn(section, "statusText")
        verify(after[0] === before[0] && after[1] === before[1])
        compare(after[0].text, "50%")
        // A row that arrives or leaves leaves the others' rows alone.
        fixture.replace(active, "transaction", [tx({ key: "0", name: "Zero" }),
                                                tx({ key: "2", name: "Two", progress: 0.3 })])
        const third = rowsIn(section, "statusText")
        compare(third.length, 2)
        verify(third[1] === before[1])
        compare(third[1].text, "30%")
        compare(rowsIn(section, "nameText")[0].text, "Zero")
    }

    // --- UpdatesSection and UpdateRow -------------------------------------------------------

    function test_updates_section() {
        const updates = fixture.model("package", [
            { id: "org.a.One", name: "One", version: "2.0" },
            { id: "org.a.Two", name: "", version: "" },
            { id: "org.a.Three", name: "Three", version: "3.1" }])
        const screen = make(screenComponent, { availableUpdates: updates })
        const section = sectionOf(screen, "updatesSlot")
        compare(child(section, "heading").text, "Updates Available (3)")
        const names = rowsIn(section, "nameText").map(t => t.text)
        compare(names, ["One", "org.a.Two", "Three"])
        compare(rowsIn(section, "versionText")[1].text, "")
        const update = spy(screen, "updateRequested")
        mouseClick(rowsIn(section, "updateButton")[1])
        compare(update.count, 1)
        compare(update.signalArguments[0][0], "org.a.Two")
        compare(section.implicitHeight, 1 + child(section, "headerRow").height + 3 * 64)
    }

    function test_update_all_disabled_while_updating() {
        const screen = make(screenComponent, {
            availableUpdates: fixture.model("package", [{ id: "org.a.One", name: "One" }]) })
        const section = sectionOf(screen, "updatesSlot")
        const all = spy(screen, "updateAllRequested")
        const one = spy(screen, "updateRequested")
        const button = child(section, "updateAllButton")
        const label = child(section, "updateAllLabel")
        verify(sameColor(button.color, "#2563eb"))
        mouseMove(button, 3, 3)
        tryVerify(() => sameColor(button.color, "#3b82f6"))
        mouseClick(button)
        compare(all.count, 1)
        screen.updatingAll = true
        verify(sameColor(button.color, "#602563eb"))
        verify(sameColor(label.color, "#80ffffff"))
        mouseClick(button)
        compare(all.count, 1)
        // The rows' own buttons stay live during a run.
        mouseClick(rowsIn(section, "updateButton")[0])
        compare(one.count, 1)
        screen.updatingAll = false
        mouseClick(button)
        compare(all.count, 2)
    }

    // A screen-reader user reaches every button of the page and can press it; a press while
    // the button is disabled does nothing, as a click does.
    function test_buttons_are_accessible_and_pressable() {
        const screen = make(screenComponent, {
            activeTransactions: txModel([tx({ id: "tx-a", key: "1" })]),
            completedTransactions: txModel([tx({ status: "completed", key: "2" })]),
            availableUpdates: fixture.model("package", [{ id: "org.a.One", name: "One" }]),
        })
        const cases = [
            { item: child(screen, "checkButton"), name: "Check for Updates",
              signal: "refreshUpdatesRequested" },
            { item: child(sectionOf(screen, "completedSlot"), "clearAllButton"),
              name: "Clear All", signal: "clearCompletedRequested" },
            { item: child(sectionOf(screen, "updatesSlot"), "updateAllButton"),
              name: "Update All", signal: "updateAllRequested" },
            { item: child(sectionOf(screen, "updatesSlot"), "updateButton"), name: "Update",
              signal: "updateRequested", arg: "org.a.One" },
            { item: child(sectionOf(screen, "activeSlot"), "cancelButton"), name: "Cancel",
              signal: "cancelRequested", arg: "tx-a" },
        ]
        for (const c of cases) {
            compare(c.item.Accessible.role, Accessible.Button, c.name)
            compare(c.item.Accessible.name, c.name)
            const s = spy(screen, c.signal)
            c.item.Accessible.pressAction()
            compare(s.count, 1, c.name)
            if (c.arg !== undefined)
                compare(s.signalArguments[0][0], c.arg, c.name)
        }
        screen.checkingUpdates = true
        screen.updatingAll = true
        const refresh = spy(screen, "refreshUpdatesRequested")
        const all = spy(screen, "updateAllRequested")
        cases[0].item.Accessible.pressAction()
        cases[2].item.Accessible.pressAction()
        compare(refresh.count, 0)
        compare(all.count, 0)
    }

    function test_update_row_geometry() {
        const row = make(updateRowComponent, {
            packageItem: { id: "org.a.B", name: "B", version: "1.2", icon: fixture.icon() } })
        compare(row.height, 64)
        const at = item => item.mapToItem(row, 0, 0)
        compare(at(child(row, "iconBox")).x, 20)
        compare(at(child(row, "iconBox")).y, 10)
        compare(at(child(row, "icon")).x, 25)
        const button = child(row, "updateButton")
        compare(button.height, 28)
        compare(at(button).y, 18)
        fuzzyCompare(at(button).x + button.width, 680, 0.5)
        tryCompare(child(row, "icon"), "status", Image.Ready)
    }
}
