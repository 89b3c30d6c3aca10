import QtQuick
import Vorel

// The application's homepage at the foot of the detail page: a divider, the label "Website" and
// the address as a link, shown exactly as stored and cut with an ellipsis when it does not fit.
// A click anywhere in the link's cell opens the whole address.
Item {
    id: section

    property string homepage: ""
    signal openUrl(string url)

    readonly property real lineHeight: Math.max(label.implicitHeight, link.implicitHeight)

    implicitHeight: 8 + 1 + 12 + lineHeight + 4

    Rectangle {
        objectName: "divider"
        x: 20
        y: 8
        width: section.width - 40
        height: 1
        color: Theme.line
    }

    Text {
        id: label
        objectName: "websiteLabel"
        x: 20
        y: 8 + 1 + 12
        width: Math.max(80, implicitWidth)
        height: section.lineHeight
        text: "Website"
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: 600
        color: Theme.fade(Theme.foreground, 0.7)
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Item {
        id: cell
        objectName: "linkCell"
        x: label.x + label.width + 12
        y: label.y
        width: Math.max(0, section.width - 20 - x)
        height: section.lineHeight

        Accessible.role: Accessible.Button
        Accessible.name: section.homepage
        Accessible.onPressAction: section.openUrl(section.homepage)

        MouseArea {
            id: linkArea
            objectName: "linkArea"
            anchors.fill: parent
            hoverEnabled: true
            onClicked: section.openUrl(section.homepage)
        }

        Text {
            id: link
            objectName: "linkText"
            width: cell.width
            y: (cell.height - height) * 0.5
            text: section.homepage
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: linkArea.containsMouse ? "#60a5fa" : "#3b82f6"
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.StaticText
            Accessible.name: section.homepage
        }
    }
}
