import QtQuick
import QtQuick.Controls

// The list page: search results, category results or installed applications. It shows exactly
// one of three states: "Loading...", an empty-state message, or the list of package rows. When
// the list could not be had, the empty state says why instead: no rows then means nothing known.
Item {
    id: screen

    property string mode: ""
    property bool loading: false
    property var packageRows: null
    // Why the list could not be had; empty when it was read.
    property string failure: ""

    signal packageClicked(string packageId)
    signal installClicked(string packageId)
    signal removeClicked(string packageId)
    signal updateClicked(string packageId)

    readonly property int rowCount: packageRows ? packageRows.count : 0
    readonly property string emptyText: failure !== "" ? failure
        : mode === "search" ? "No packages found.\nSearch for an application to get started."
        : "No applications installed."

    Component {
        id: messageComponent
        Item {
            property string message: ""
            property bool wraps: false
            Text {
                objectName: "message"
                x: Theme.layoutPadding
                width: parent.width - 2 * Theme.layoutPadding
                y: (parent.height - height) / 2
                text: parent.message
                textFormat: Text.PlainText
                color: Theme.foreground
                horizontalAlignment: Text.AlignHCenter
                // A failure carries the daemon's own text, which can be of any length.
                wrapMode: parent.wraps ? Text.Wrap : Text.NoWrap
                maximumLineCount: parent.wraps ? 6 : 2147483647  // else the default: no limit
                elide: parent.wraps ? Text.ElideRight : Text.ElideNone
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Loader {
        objectName: "loadingState"
        anchors.fill: parent
        active: screen.loading
        visible: active
        sourceComponent: messageComponent
        onLoaded: item.message = Qt.binding(() => "Loading...")
    }

    Loader {
        objectName: "emptyState"
        anchors.fill: parent
        active: !screen.loading && screen.rowCount === 0
        visible: active
        sourceComponent: messageComponent
        onLoaded: {
            item.message = Qt.binding(() => screen.emptyText)
            item.wraps = Qt.binding(() => screen.failure !== "")
        }
    }

    Loader {
        objectName: "listState"
        anchors.fill: parent
        active: !screen.loading && screen.rowCount > 0
        visible: active
        sourceComponent: ListView {
            id: list
            objectName: "list"
            clip: true
            model: screen.packageRows
            boundsBehavior: Flickable.StopAtBounds
            // Like a desktop list: the bar is shown, and takes its width, while the rows do not fit.
            readonly property bool scrolls: contentHeight > height
            ScrollBar.vertical: ScrollBar {
                id: scrollBar
                objectName: "scrollBar"
                policy: list.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
            delegate: PackageRow {
                required property var model
                width: list.width - (list.scrolls ? scrollBar.width : 0)
                packageId: model.id
                name: model.name
                description: model.description
                version: model.version
                icon: model.icon
                installed: model.installed
                updateMode: screen.mode === "updates"
                onPackageClicked: id => screen.packageClicked(id)
                onInstallClicked: id => screen.installClicked(id)
                onRemoveClicked: id => screen.removeClicked(id)
                onUpdateClicked: id => screen.updateClicked(id)
            }
        }
    }
}
