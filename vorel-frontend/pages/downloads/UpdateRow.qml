import QtQuick
import QtQuick.Layouts

// One available update: icon, name (or the package id when it has none), version and "Update".
Item {
    id: row

    // A PackageItem ("package" is reserved in QML): a model row of the window's update list, or
    // any object with the same fields.
    property var packageItem: null

    signal updateRequested(string packageId)

    function field(name) {
        if (!row.packageItem)
            return ""
        const value = row.packageItem[name]
        return value === undefined || value === null ? "" : String(value)
    }

    readonly property string pkgId: field("id")
    readonly property string pkgName: field("name")
    readonly property string pkgVersion: field("version")
    readonly property string pkgIcon: field("icon")
    readonly property string shownName: pkgName === "" ? pkgId : pkgName

    implicitHeight: 64
    height: 64

    Rectangle {
        objectName: "separator"
        x: 20
        y: 63
        width: row.width - 40
        height: 1
        color: "#18808080"
    }

    RowLayout {
        objectName: "content"
        x: 20
        y: 10
        width: row.width - 40
        height: 44
        spacing: 14

        Rectangle {
            objectName: "iconBox"
            Layout.preferredWidth: 44
            Layout.minimumWidth: 44
            Layout.maximumWidth: 44
            Layout.preferredHeight: 44
            Layout.minimumHeight: 44
            Layout.maximumHeight: 44
            radius: 8
            color: Theme.frame
            border.width: 1
            border.color: "#20808080"

            Image {
                objectName: "icon"
                x: 5
                y: 5
                width: 34
                height: 34
                source: row.pkgIcon
                sourceSize: Qt.size(68, 68)
                fillMode: Image.PreserveAspectFit
                smooth: true
                asynchronous: true
                Accessible.role: Accessible.Graphic
            }
        }

        ColumnLayout {
            objectName: "textColumn"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            spacing: 2

            Item { Layout.fillHeight: true }

            Text {
                objectName: "nameText"
                Layout.fillWidth: true
                text: row.shownName
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: 600
                color: Theme.foreground
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Text {
                objectName: "versionText"
                Layout.fillWidth: true
                text: row.pkgVersion
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Theme.fade(Theme.foreground, 0.55)
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Item { Layout.fillHeight: true }
        }

        Rectangle {
            objectName: "updateButton"
            Accessible.role: Accessible.Button
            Accessible.name: updateLabel.text
            Accessible.onPressAction: row.updateRequested(row.pkgId)
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: updateLabel.implicitWidth + 24
            Layout.minimumWidth: updateLabel.implicitWidth + 24
            Layout.maximumWidth: updateLabel.implicitWidth + 24
            Layout.preferredHeight: 28
            Layout.minimumHeight: 28
            Layout.maximumHeight: 28
            radius: 6
            color: updateArea.containsMouse ? "#3b82f6" : "#2563eb"

            Text {
                id: updateLabel
                objectName: "updateLabel"
                anchors.centerIn: parent
                text: "Update"
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: 600
                color: "#ffffff"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            MouseArea {
                id: updateArea
                objectName: "updateArea"
                anchors.fill: parent
                hoverEnabled: true
                onClicked: row.updateRequested(row.pkgId)
            }
        }
    }
}
