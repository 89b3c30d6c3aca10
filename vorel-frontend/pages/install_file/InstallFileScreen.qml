import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The page that installs a local package file given on the command line: one direct install
// button for the kind of file, the Flathub alternative once the search has found one, and a line
// while the search still runs. Pure presentation: it shows its inputs and reports clicks.
Item {
    id: screen

    property string fileName: ""
    property string alternativeName: ""
    property bool isAppimage: false
    property bool hasAlternative: false
    property bool alternativeSearched: false

    signal appimageRequested()
    signal distroboxRequested()
    signal flatpakRequested()
    signal cancelled()

    readonly property bool searching: !isAppimage && !hasAlternative && !alternativeSearched

    // Centred as a whole: the free height is split above and below (also when negative).
    ColumnLayout {
        id: column
        objectName: "column"
        x: 48
        y: Math.round((screen.height - implicitHeight) / 2)
        width: Math.max(0, screen.width - 96)
        spacing: 20

        Label {
            objectName: "heading"
            Layout.fillWidth: true
            text: screen.isAppimage ? "Install AppImage" : "Install Package"
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.weight: 700
            color: Theme.foreground
            horizontalAlignment: Text.AlignHCenter
        }

        Label {
            objectName: "fileName"
            Layout.fillWidth: true
            text: screen.fileName
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#888888"
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
            elide: Text.ElideRight
        }

        // The conditional elements exist only while their condition holds; an inactive slot
        // takes neither room nor spacing.
        Loader {
            objectName: "appimageSlot"
            Layout.fillWidth: true
            active: screen.isAppimage
            visible: active
            sourceComponent: Button {
                objectName: "appimageButton"
                text: "Install as AppImage"
                onClicked: screen.appimageRequested()
            }
        }

        Loader {
            objectName: "distroboxSlot"
            Layout.fillWidth: true
            active: !screen.isAppimage
            visible: active
            sourceComponent: Button {
                objectName: "distroboxButton"
                text: "Install via Distrobox"
                onClicked: screen.distroboxRequested()
            }
        }

        Loader {
            objectName: "flathubSlot"
            Layout.fillWidth: true
            active: screen.hasAlternative
            visible: active
            sourceComponent: Button {
                objectName: "flathubButton"
                text: "Install " + screen.alternativeName + " from Flathub instead"
                onClicked: screen.flatpakRequested()
            }
        }

        Loader {
            objectName: "searchingSlot"
            Layout.fillWidth: true
            active: screen.searching
            visible: active
            sourceComponent: Label {
                objectName: "searchingLine"
                text: "Searching for Flathub alternative..."
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: "#888888"
                horizontalAlignment: Text.AlignHCenter
            }
        }

        Button {
            objectName: "cancelButton"
            Layout.fillWidth: true
            text: "Cancel"
            onClicked: screen.cancelled()
        }
    }
}
