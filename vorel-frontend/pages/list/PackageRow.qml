import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One row of the list page: icon, name and description, version and one push button (Install,
// Remove, or Update in the "updates" mode). A click outside the button asks for the details.
Item {
    id: row

    property string packageId: ""
    property string name: ""
    property string description: ""
    property string version: ""
    property string icon: ""
    property bool installed: false
    property bool updateMode: false

    signal packageClicked(string packageId)
    signal installClicked(string packageId)
    signal removeClicked(string packageId)
    signal updateClicked(string packageId)

    readonly property string shownName: name !== "" ? name : packageId

    height: 56

    Accessible.role: Accessible.ListItem
    Accessible.name: shownName
    Accessible.onPressAction: row.packageClicked(row.packageId)

    MouseArea {
        objectName: "touchArea"
        anchors.fill: parent
        onClicked: row.packageClicked(row.packageId)
    }

    RowLayout {
        x: 8
        y: 8
        width: row.width - 16
        height: 40
        spacing: 10

        Image {
            objectName: "icon"
            Layout.preferredWidth: 40
            Layout.minimumWidth: 40
            Layout.maximumWidth: 40
            Layout.preferredHeight: 40
            source: row.icon
            sourceSize: Qt.size(80, 80)
            fillMode: Image.Stretch
            Accessible.role: Accessible.Graphic
        }

        Item {
            objectName: "textColumn"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                x: Theme.layoutPadding
                width: parent.width - 2 * Theme.layoutPadding
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Text {
                    objectName: "nameText"
                    width: parent.width
                    text: row.shownName
                    textFormat: Text.PlainText
                    font.weight: 600
                    color: Theme.foreground
                    wrapMode: Text.NoWrap
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Text {
                    objectName: "descriptionText"
                    width: parent.width
                    text: row.description
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Theme.foreground
                    wrapMode: Text.NoWrap
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        // The version comes from the package's own metadata and can be of any length or hold
        // line breaks: it keeps to one line and a quarter of the row, so that the name, the
        // summary and the button always stay in sight.
        Text {
            objectName: "versionText"
            Layout.minimumWidth: 80
            Layout.preferredWidth: Math.max(80, implicitWidth)
            Layout.maximumWidth: Math.max(80, row.width / 4)
            Layout.fillHeight: true
            text: row.version
            textFormat: Text.PlainText
            color: Theme.foreground
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.NoWrap
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Button {
            objectName: "actionButton"
            Layout.preferredHeight: 40
            text: row.updateMode ? "Update" : (row.installed ? "Remove" : "Install")
            onClicked: {
                if (row.updateMode)
                    row.updateClicked(row.packageId)
                else if (row.installed)
                    row.removeClicked(row.packageId)
                else
                    row.installClicked(row.packageId)
            }
        }
    }
}
