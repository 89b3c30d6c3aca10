import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The strip across the top of the window: home, search field and button, "Installed",
// "Downloads & Updates" with the update count, settings. It decides nothing about navigation:
// it only reports what was clicked.
Item {
    id: bar

    property string homeIcon: ""
    property string searchIcon: ""
    property string settingsIcon: ""
    property int updateCount: 0

    signal downloadsClicked()
    signal homeClicked()
    signal installedClicked()
    signal searchAccepted(string query)
    signal settingsClicked()

    // The query is sent exactly as typed (never trimmed); an empty field sends nothing.
    function submitSearch() {
        const query = searchField.text
        if (query === "")
            return
        bar.searchAccepted(query)
    }

    readonly property real minimumWidth: 12 + 34 + 1 + searchField.Layout.minimumWidth + 34 + 1
                                         + installedButton.implicitWidth
                                         + downloadsButton.implicitWidth + 1 + 34 + 12 + 8 * 8

    implicitHeight: 52
    implicitWidth: minimumWidth

    RowLayout {
        id: row
        objectName: "row"
        x: 12
        y: 8
        width: bar.width - 24
        height: 34
        spacing: 8

        IconButton {
            id: homeButton
            objectName: "homeButton"
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            icon: bar.homeIcon
            accessibleName: "Home"
            onClicked: bar.homeClicked()
        }

        Rectangle {
            objectName: "separator1"
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Theme.separator
        }

        TextField {
            id: searchField
            objectName: "searchField"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 160
            placeholderText: "Search for applications..."
            Accessible.name: "Search for applications..."
            onAccepted: bar.submitSearch()
        }

        IconButton {
            objectName: "searchButton"
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            icon: bar.searchIcon
            accessibleName: "Search"
            onClicked: bar.submitSearch()
        }

        Rectangle {
            objectName: "separator2"
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Theme.separator
        }

        Button {
            id: installedButton
            objectName: "installedButton"
            Layout.fillHeight: true
            text: "Installed"
            onClicked: bar.installedClicked()
        }

        Rectangle {
            id: downloadsButton
            objectName: "downloadsButton"
            implicitWidth: downloadsContent.implicitWidth + 20
            implicitHeight: 34
            Layout.preferredWidth: implicitWidth
            Layout.preferredHeight: 34
            radius: 6
            border.width: 1
            border.color: Theme.buttonBorder
            color: downloadsArea.containsMouse ? Theme.hover : "transparent"

            Accessible.role: Accessible.Button
            Accessible.name: "Downloads & Updates"
            Accessible.onPressAction: bar.downloadsClicked()

            // Label, then the count badge 5 px to its right while there are updates; the group is
            // centred in the button, which is 10 px wider than the group on each side.
            Item {
                id: downloadsContent
                objectName: "downloadsContent"
                implicitWidth: downloadsLabel.implicitWidth
                               + (countSlot.active ? 5 + countSlot.implicitWidth : 0)
                width: implicitWidth
                height: parent.height
                anchors.horizontalCenter: parent.horizontalCenter

                Text {
                    id: downloadsLabel
                    objectName: "downloadsLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Downloads & Updates"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.foreground
                    Accessible.ignored: true
                }

                Loader {
                    id: countSlot
                    objectName: "countBadgeSlot"
                    active: bar.updateCount > 0
                    visible: active
                    x: downloadsLabel.implicitWidth + 5
                    y: 9
                    sourceComponent: Rectangle {
                        objectName: "countBadge"
                        implicitHeight: 16
                        implicitWidth: Math.max(16, countText.implicitWidth + 8)
                        radius: 8
                        color: Theme.countBadge
                        Accessible.role: Accessible.StaticText
                        Accessible.name: countText.text

                        Text {
                            id: countText
                            objectName: "countText"
                            anchors.centerIn: parent
                            text: String(bar.updateCount)
                            textFormat: Text.PlainText
                            color: "#ffffff"
                            font.pixelSize: 9
                            font.weight: 700
                            Accessible.ignored: true
                        }
                    }
                }
            }

            MouseArea {
                id: downloadsArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: bar.downloadsClicked()
            }
        }

        Rectangle {
            objectName: "separator3"
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Theme.separator
        }

        IconButton {
            objectName: "settingsButton"
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            icon: bar.settingsIcon
            accessibleName: "Settings"
            onClicked: bar.settingsClicked()
        }
    }

    Rectangle {
        objectName: "bottomLine"
        x: 0
        y: 49
        width: bar.width
        height: 1
        color: Theme.line
    }
}
