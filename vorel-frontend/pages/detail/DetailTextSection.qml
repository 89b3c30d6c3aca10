import QtQuick

// A block of wrapped text on the detail page (the summary, the description): 20 px in from both
// sides, as tall as its lines need plus its top and bottom padding.
Item {
    id: section

    property string text: ""
    property int fontSize: 13
    property color textColor: "black"
    property real topPadding: 0
    property real bottomPadding: 12

    implicitHeight: topPadding + label.implicitHeight + bottomPadding

    Text {
        id: label
        objectName: "sectionText"
        x: 20
        y: section.topPadding
        width: section.width - 40
        height: Math.max(implicitHeight, section.height - section.topPadding
                                         - section.bottomPadding)
        text: section.text
        textFormat: Text.PlainText
        font.pixelSize: section.fontSize
        color: section.textColor
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        Accessible.role: Accessible.StaticText
        Accessible.name: section.text
    }
}
