import QtQuick

// A small coloured pill with a short bold label, optionally preceded by a tiny icon; one colour
// drives the whole look. Clicks pass through it.
Item {
    id: badge

    property string text: ""
    property color color: Theme.success
    property bool showIcon: false
    property string icon: ""

    implicitHeight: 18
    implicitWidth: 6 + contentWidth + 7

    Rectangle {
        objectName: "pill"
        anchors.fill: parent
        radius: 9
        border.width: 1
        border.color: Theme.fade(badge.color, 0.45)
        color: Theme.fade(badge.color, 0.18)
    }

    // Laid out by hand rather than by a positioner, so that the preferred width is exact at
    // once: padding 6 left and 7 right, the icon cell and a 4 px gap only while shown, content
    // centred when the badge is wider than that.
    readonly property real contentWidth: (showIcon ? 13 : 0) + label.implicitWidth
    readonly property real contentX: 6 + Math.max(0, (width - 13 - contentWidth) / 2)

    Loader {
        objectName: "iconSlot"
        active: badge.showIcon
        visible: active
        x: badge.contentX
        y: 3
        width: 9
        height: 10
        sourceComponent: Item {
            width: 9
            height: 10
            Image {
                objectName: "badgeIcon"
                y: 1
                width: 9
                height: 9
                fillMode: Image.PreserveAspectFit
                sourceSize: Qt.size(18, 18)
                source: Theme.tinted(badge.icon, badge.color)
                Accessible.ignored: true
            }
        }
    }

    Text {
        id: label
        objectName: "label"
        x: badge.contentX + (badge.showIcon ? 13 : 0)
        y: 3
        height: 12
        text: badge.text
        textFormat: Text.PlainText
        color: badge.color
        font.pixelSize: 9
        font.weight: 700
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: badge.text
    }
}
