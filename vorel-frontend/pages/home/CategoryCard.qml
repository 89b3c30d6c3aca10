import QtQuick

// One category tile of the home page: the category's colour, its icon and its name in white.
Rectangle {
    id: tile

    // CategoryItem: color, icon, id, name.
    property var category: ({})
    signal clicked(string categoryKey)

    readonly property color tileColor: category && category.color !== undefined
                                       ? category.color : "transparent"
    readonly property real p: Theme.layoutPadding
    readonly property real s: Theme.layoutSpacing
    readonly property real iconBoxWidth: 36 + 2 * p
    readonly property real labelBoxWidth: label.implicitWidth + p + 32
    // The two boxes keep their preferred widths and are centred while they fit; otherwise they
    // start at the left padding and the label box takes what is left.
    readonly property real pairWidth: iconBoxWidth + s + labelBoxWidth
    readonly property real pairX: 12 + Math.max(0, (width - 24 - pairWidth) / 2)

    // The border is the colour made 10 % brighter: HSV value times 1.1, which scales every
    // channel by 1.1 (rounded, clamped to 255) and keeps hue, saturation and alpha.
    function brighter(c) {
        const ch = v => Math.min(255, Math.round(v * 255 * 1.1)) / 255
        return Qt.rgba(ch(c.r), ch(c.g), ch(c.b), c.a)
    }

    implicitHeight: 104
    color: tileColor
    border.width: 1
    border.color: brighter(tileColor)
    radius: 10

    Accessible.role: Accessible.Button
    Accessible.name: label.text
    Accessible.onPressAction: tile.clicked(tile.category.id)

    MouseArea {
        objectName: "touchArea"
        anchors.fill: parent
        onClicked: tile.clicked(tile.category.id)
    }

    Image {
        objectName: "icon"
        x: tile.pairX + tile.p
        y: 12 + 24
        width: 36
        height: 36
        source: tile.category && tile.category.icon ? tile.category.icon : ""
        sourceSize: Qt.size(72, 72)
        fillMode: Image.PreserveAspectFit
    }

    Text {
        id: label
        objectName: "label"
        x: tile.pairX + tile.iconBoxWidth + tile.s + tile.p
        y: 12 + 32
        text: tile.category && tile.category.name !== undefined ? tile.category.name : ""
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: 600
        color: "#ffffff"
        wrapMode: Text.NoWrap
        Accessible.ignored: true
    }
}
