import QtQuick

// The bold title of a home page section ("Popular", "Recently Added", "Categories").
Text {
    x: Theme.layoutPadding
    width: parent ? parent.width - 2 * Theme.layoutPadding : implicitWidth
    textFormat: Text.PlainText
    font.pixelSize: 16
    font.weight: 700
    color: Theme.foreground
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    wrapMode: Text.NoWrap
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
