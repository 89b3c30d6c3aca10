import QtQuick
import QtQuick.Layouts

// "Updates Available (n)" with "Update All", then one UpdateRow per available update.
Item {
    id: section

    property var updates: null     // list model of PackageItem rows
    property bool updatingAll: false

    signal updateAllRequested()
    signal updateRequested(string packageId)

    readonly property int count: updates && updates.count ? updates.count : 0
    readonly property real headerHeight: 16 + Math.max(heading.implicitHeight, 24) + 8

    implicitHeight: 1 + headerHeight + 64 * count

    Column {
        objectName: "sectionColumn"
        width: section.width
        spacing: 0

        Rectangle {
            objectName: "divider"
            width: section.width
            height: 1
            color: Theme.line
        }

        Item {
            objectName: "headerRow"
            width: section.width
            height: section.headerHeight

            Text {
                id: heading
                objectName: "heading"
                x: 20
                y: 16
                width: section.width - 40 - 12 - updateAll.width
                height: section.headerHeight - 24
                text: "Updates Available (" + section.count + ")"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: 700
                color: Theme.fade(Theme.foreground, 0.6)
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.NoWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Rectangle {
                id: updateAll
                objectName: "updateAllButton"
                Accessible.role: Accessible.Button
                Accessible.name: updateAllLabel.text
                Accessible.onPressAction: if (updateAllArea.enabled) section.updateAllRequested()
                x: section.width - 20 - width
                y: 16
                width: updateAllLabel.implicitWidth + 24
                height: 24
                radius: 5
                border.width: 0
                color: section.updatingAll ? "#602563eb"
                                           : (updateAllArea.containsMouse ? "#3b82f6" : "#2563eb")

                Text {
                    id: updateAllLabel
                    objectName: "updateAllLabel"
                    anchors.centerIn: parent
                    text: "Update All"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: 600
                    color: section.updatingAll ? "#80ffffff" : "#ffffff"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                MouseArea {
                    id: updateAllArea
                    objectName: "updateAllArea"
                    anchors.fill: parent
                    enabled: !section.updatingAll
                    hoverEnabled: true
                    onClicked: section.updateAllRequested()
                }
            }
        }

        Repeater {
            objectName: "rows"
            model: section.updates
            delegate: UpdateRow {
                required property var model
                width: section.width
                packageItem: model
                onUpdateRequested: packageId => section.updateRequested(packageId)
            }
        }
    }
}
