import QtQuick
import QtTest
import Vorel
import VorelTest

VorelTestCase {
    id: testCase
    name: "PackageListScreen"
    when: windowShown
    visible: true
    width: 900
    height: 600

    Component {
        id: listComponent
        PackageListScreen {
            width: 800
            height: 500
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function rows(n) {
        const list = []
        for (let i = 0; i < n; ++i)
            list.push({ id: "org.example.App" + i, name: "App " + i, description: "Does " + i,
                        version: "1." + i, installed: i % 2 === 1 })
        return fixture.model("package", list)
    }

    function make(props) {
        const screen = createTemporaryObject(listComponent, testCase, props)
        waitForRendering(screen)
        return screen
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase,
                                     { target: target, signalName: signalName })
    }

    function test_loading_wins_over_rows() {
        const screen = make({ mode: "search", loading: true, packageRows: rows(3) })
        compare(child(child(screen, "loadingState"), "message").text, "Loading...")
        compare(child(screen, "emptyState").active, false)
        compare(child(screen, "listState").active, false)
    }

    function test_empty_state_text_by_mode() {
        const screen = make({ mode: "search", packageRows: rows(0) })
        const message = () => child(child(screen, "emptyState"), "message")
        compare(message().text, "No packages found.\nSearch for an application to get started.")
        compare(message().horizontalAlignment, Text.AlignHCenter)
        screen.mode = "installed"
        compare(message().text, "No applications installed.")
        screen.mode = "home"
        compare(message().text, "No applications installed.")
        screen.packageRows = null
        verify(child(screen, "emptyState").active)
    }

    // A list that could not be had says why, in every mode, instead of an empty result; a long
    // or many-line reason stays inside the page.
    function test_failure_replaces_the_empty_text() {
        const warning = "Warning: Vorel daemon not running. Start vorel-daemon first."
        const screen = make({ mode: "installed", packageRows: rows(0), failure: warning })
        const message = () => child(child(screen, "emptyState"), "message")
        compare(message().text, warning)
        screen.mode = "search"
        compare(message().text, warning)
        screen.failure = "Could not read the installed applications: " + "locked ".repeat(400)
                         + "\nline two\nline three"
        verify(message().lineCount <= 6, "lines " + message().lineCount)
        verify(message().height <= screen.height, "height " + message().height)
        verify(message().contentWidth <= message().width + 0.5)
        screen.failure = ""
        compare(message().text, "No packages found.\nSearch for an application to get started.")
    }

    function test_rows_and_content_height() {
        const screen = make({ mode: "search", packageRows: rows(100) })
        const list = child(screen, "list")
        verify(list !== null)
        compare(list.contentY, 0)
        tryCompare(list, "contentHeight", 5600)
        const row = list.itemAtIndex(0)
        compare(row.height, 56)
        compare(row.shownName, "App 0")
    }

    function test_row_geometry_and_texts() {
        const model = fixture.model("package", [
            { id: "org.example.Editor", name: "", description: "Edit <b>text</b>",
              version: "46.2", installed: false }])
        const screen = make({ mode: "search", packageRows: model })
        const row = child(screen, "list").itemAtIndex(0)
        compare(row.width, 800)
        const icon = child(row, "icon")
        const column = child(row, "textColumn")
        const version = child(row, "versionText")
        const button = child(row, "actionButton")
        const at = item => item.mapToItem(row, 0, 0)
        compare(at(icon).x, 8)
        compare(at(icon).y, 8)
        compare(icon.width, 40)
        compare(icon.height, 40)
        compare(at(column).x, 58)
        compare(version.width, 80)
        compare(at(version).x, 58 + column.width + 10)
        compare(at(button).x, at(version).x + 80 + 10)
        fuzzyCompare(at(button).x + button.width, 792, 0.5)
        compare(button.height, 40)
        compare(button.text, "Install")
        // An empty name shows the id, in weight 600.
        compare(child(row, "nameText").text, "org.example.Editor")
        compare(child(row, "nameText").font.weight, 600)
        compare(child(row, "descriptionText").text, "Edit <b>text</b>")
        compare(child(row, "descriptionText").textFormat, Text.PlainText)
        compare(child(row, "descriptionText").font.pixelSize, 11)
    }

    function test_button_never_opens_the_details() {
        const screen = make({ mode: "installed", packageRows: rows(2) })
        const list = child(screen, "list")
        const clicked = spy(screen, "packageClicked")
        const install = spy(screen, "installClicked")
        const remove = spy(screen, "removeClicked")
        const first = list.itemAtIndex(0)
        const second = list.itemAtIndex(1)
        compare(child(first, "actionButton").text, "Install")
        compare(child(second, "actionButton").text, "Remove")
        mouseClick(child(first, "actionButton"))
        mouseClick(child(second, "actionButton"))
        compare(install.count, 1)
        compare(install.signalArguments[0][0], "org.example.App0")
        compare(remove.count, 1)
        compare(remove.signalArguments[0][0], "org.example.App1")
        compare(clicked.count, 0)
        // Anywhere else on the row asks for the details.
        mouseClick(child(first, "icon"))
        mouseClick(child(first, "nameText"))
        mouseClick(child(first, "versionText"))
        mouseClick(first, 3, 3)
        compare(clicked.count, 4)
        compare(clicked.signalArguments[0][0], "org.example.App0")
    }

    function test_updates_mode_offers_update() {
        const screen = make({ mode: "updates", packageRows: rows(1) })
        const row = child(screen, "list").itemAtIndex(0)
        const update = spy(screen, "updateClicked")
        compare(child(row, "actionButton").text, "Update")
        mouseClick(child(row, "actionButton"))
        compare(update.signalArguments[0][0], "org.example.App0")
    }

    function test_rows_accessible_by_name() {
        const screen = make({ mode: "search", packageRows: rows(1) })
        const row = child(screen, "list").itemAtIndex(0)
        compare(row.Accessible.name, "App 0")
        compare(row.Accessible.role, Accessible.ListItem)
    }

    // A version from the package's own metadata, however long or broken into lines, stays on
    // one line and leaves the name, the summary and the button in sight.
    function test_version_keeps_to_one_line_data() {
        return [
            { tag: "short", version: "46.2", elided: false },
            { tag: "500 characters", version: "1234567890".repeat(50), elided: true },
            { tag: "line breaks", version: "2.0\nbeta\r\nbuild 7\n\n", elided: true },
        ]
    }

    function test_version_keeps_to_one_line(data) {
        const model = fixture.model("package", [
            { id: "org.example.Notes", name: "Notes", description: "Write things down",
              version: data.version, installed: true }])
        const screen = make({ mode: "installed", packageRows: model })
        const row = child(screen, "list").itemAtIndex(0)
        const name = child(row, "nameText")
        const summary = child(row, "descriptionText")
        const version = child(row, "versionText")
        const button = child(row, "actionButton")
        const at = item => item.mapToItem(row, 0, 0)
        compare(row.height, 56)
        compare(version.lineCount, 1)
        verify(version.contentHeight <= version.height, "the version stays inside its row")
        compare(version.truncated, data.elided)
        verify(version.width <= 200 + 0.5, "version width " + version.width)
        // Name and summary are shown whole, the button is on the row.
        verify(!name.truncated && !summary.truncated)
        verify(name.width >= name.implicitWidth)
        compare(button.text, "Remove")
        verify(button.visible && button.width > 0)
        verify(at(button).x >= at(version).x + version.width)
        fuzzyCompare(at(button).x + button.width, 792, 0.5)
        compare(screen.height, 500)
    }
}
