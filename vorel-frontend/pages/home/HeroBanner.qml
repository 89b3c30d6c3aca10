import QtQuick

// The home page's banner: a rounded box with a 135-degree gradient (as CSS measures it: the
// first colour at the top-left corner, the second at the bottom-right) and two centred lines.
Item {
    id: hero

    implicitHeight: 140

    Canvas {
        id: background
        objectName: "background"
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            const w = width
            const h = height
            ctx.reset()
            // The CSS gradient line for 135 degrees runs through the centre towards the
            // bottom-right, long enough that its ends' perpendiculars touch the corners.
            const g = ctx.createLinearGradient((w - h) / 4, (h - w) / 4,
                                               (3 * w + h) / 4, (w + 3 * h) / 4)
            g.addColorStop(0, "#5b7fa6")
            g.addColorStop(1, "#8a5bab")
            ctx.fillStyle = g
            ctx.beginPath()
            ctx.roundedRect(0, 0, w, h, 12, 12)
            ctx.fill()
        }
    }

    Column {
        objectName: "lines"
        x: Theme.layoutPadding
        width: hero.width - 2 * Theme.layoutPadding
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.layoutSpacing

        Text {
            objectName: "title"
            width: parent.width
            text: "Discover Great Software"
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.weight: 700
            color: "#ffffff"
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            objectName: "subtitle"
            width: parent.width
            text: "Install apps from Flathub and your system repositories"
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#ccffffff"
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
