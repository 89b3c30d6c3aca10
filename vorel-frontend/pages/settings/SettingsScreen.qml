import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The settings page: preferred provider and the native preference switch. The page shows the
// window's two values and reports every edit; the window writes them back, so the inputs keep
// their bindings and the page never holds a copy of its own. Save hands both values on.
Item {
    id: screen

    property string preferredProvider: "Flatpak"
    property bool ignoreNativePreference: false

    signal backRequested()
    signal saveRequested(string providerName, bool ignoreNativePreference)
    // The user chose an entry or toggled the check box; the window stores the new value.
    signal preferredProviderEdited(string providerName)
    signal ignoreNativePreferenceEdited(bool ignoreNativePreference)

    clip: true

    Flickable {
        id: flickable
        objectName: "flickable"
        anchors.fill: parent
        contentWidth: width
        contentHeight: 480
        boundsBehavior: Flickable.StopAtBounds
        readonly property bool scrolls: contentHeight > height
        ScrollBar.vertical: ScrollBar {
            objectName: "scrollBar"
            policy: flickable.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        ColumnLayout {
            objectName: "column"
            x: 16
            y: 16
            width: Math.max(0, flickable.width - 32)
            spacing: 16

            Button {
                objectName: "backButton"
                Layout.fillWidth: true
                text: "\u2190 Back"
                onClicked: screen.backRequested()
            }

            Label {
                objectName: "title"
                Layout.fillWidth: true
                text: "Settings"
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: 700
                color: Theme.foreground
            }

            // Each row: a label of at least 160 px and its control, inside the style's layout
            // padding.
            RowLayout {
                objectName: "providerRow"
                Layout.fillWidth: true
                Layout.margins: Theme.layoutPadding
                spacing: 12

                Label {
                    objectName: "providerLabel"
                    Layout.preferredWidth: Math.max(160, implicitWidth)
                    Layout.fillHeight: true
                    text: "Preferred provider:"
                    textFormat: Text.PlainText
                    color: Theme.foreground
                    verticalAlignment: Text.AlignVCenter
                }

                ComboBox {
                    objectName: "providerCombo"
                    Layout.fillHeight: true
                    model: ["Flatpak", "Native"]
                    // The stored text as it is, also "Lutris" or "AppImage", which the list does
                    // not offer; the current index is left alone.
                    displayText: screen.preferredProvider
                    onActivated: index => screen.preferredProviderEdited(textAt(index))
                }
            }

            RowLayout {
                objectName: "nativeListRow"
                Layout.fillWidth: true
                Layout.margins: Theme.layoutPadding
                spacing: 12

                Label {
                    objectName: "nativeListLabel"
                    Layout.preferredWidth: Math.max(160, implicitWidth)
                    Layout.fillHeight: true
                    text: "Ignore native preference list:"
                    textFormat: Text.PlainText
                    color: Theme.foreground
                    verticalAlignment: Text.AlignVCenter
                }

                CheckBox {
                    objectName: "nativeListCheck"
                    Layout.fillHeight: true
                    checked: screen.ignoreNativePreference
                    onToggled: {
                        screen.ignoreNativePreferenceEdited(checked)
                        // A click sets the box's own state; show the stored value again.
                        checked = Qt.binding(() => screen.ignoreNativePreference)
                    }
                }
            }

            Button {
                objectName: "saveButton"
                Layout.fillWidth: true
                text: "Save"
                onClicked: screen.saveRequested(screen.preferredProvider,
                                                screen.ignoreNativePreference)
            }
        }
    }
}
