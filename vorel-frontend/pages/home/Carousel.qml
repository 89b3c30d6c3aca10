import QtQuick

// The Recently Added row: every card in one strip, moved three card slots at a time by the two
// arrows, gliding between positions. An arrow shows and takes clicks only while the strip can
// move its way.
Item {
    id: carousel

    property var apps: null
    signal appClicked(string appId)

    // 0 shows the first card at the left edge; negative values move towards later cards. Every
    // change glides, starting from wherever an earlier glide has got to.
    property real scrollOffset: 0
    readonly property real maxScroll: {
        const range = cards.count * 192 - width
        return isNaN(range) ? 0 : Math.max(0, range)
    }
    readonly property bool gliding: glide.running
    readonly property bool canGoBack: scrollOffset < 0
    readonly property bool canGoForward: scrollOffset > -maxScroll

    function previous() {
        if (canGoBack)
            scrollOffset = Math.min(scrollOffset + 576, 0)
    }
    function next() {
        if (canGoForward)
            scrollOffset = Math.max(scrollOffset - 576, -maxScroll)
    }

    Behavior on scrollOffset {
        NumberAnimation {
            id: glide
            duration: 250
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }

    implicitHeight: 192

    Item {
        objectName: "strip"
        width: carousel.width
        height: 192
        clip: true

        Repeater {
            id: cards
            model: carousel.apps
            delegate: AppCard {
                required property int index
                required property var model
                objectName: "card" + index
                x: index * 192 + carousel.scrollOffset
                y: 0
                width: 180
                height: 192
                app: ({ icon: model.icon, id: model.id, installed: model.installed,
                        name: model.name, summary: model.summary })
                onClicked: appId => carousel.appClicked(appId)
            }
        }

        CarouselArrow {
            objectName: "previousArrow"
            x: 4
            y: 72
            text: "‹"
            shown: carousel.canGoBack
            onClicked: carousel.previous()
        }

        CarouselArrow {
            objectName: "nextArrow"
            x: carousel.width - 36
            y: 72
            text: "›"
            shown: carousel.canGoForward
            onClicked: carousel.next()
        }
    }
}
