import QtQuick
import Vorel

// The screenshots of the detail page side by side in a 220 px band: 320 x 200 slides every 330
// px, moved one slide at a time by the two arrows, gliding between positions. An arrow shows and
// takes clicks only while the strip can move its way; a click on a slide asks for the lightbox.
Item {
    id: carousel

    property var screenshots: []
    signal slideClicked(int index)

    readonly property int count: screenshots ? screenshots.length : 0

    // 0 shows the first slide at the left; negative values move towards later slides. Every
    // change glides, starting from wherever an earlier glide has got to.
    property real scrollX: 0
    readonly property real maxScroll: Math.max(count * 330 - width, 0)
    readonly property bool gliding: glide.running
    readonly property bool canGoBack: scrollX < 0
    readonly property bool canGoForward: scrollX > -maxScroll

    function previous() {
        if (canGoBack)
            scrollX = Math.min(scrollX + 330, 0)
    }
    function next() {
        if (canGoForward)
            scrollX = Math.max(scrollX - 330, -maxScroll)
    }

    Behavior on scrollX {
        NumberAnimation {
            id: glide
            duration: 250
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }

    implicitHeight: 220

    Item {
        objectName: "strip"
        width: carousel.width
        height: 220
        clip: true

        Repeater {
            model: carousel.screenshots
            delegate: Rectangle {
                id: slide
                required property int index
                required property string modelData
                objectName: "slide" + index
                x: 5 + 330 * index + carousel.scrollX
                y: 10
                width: 320
                height: 200
                radius: 8
                color: Theme.frame
                border.width: 1
                border.color: Theme.line

                Accessible.role: Accessible.Button
                Accessible.name: "Screenshot " + (index + 1)
                Accessible.onPressAction: carousel.slideClicked(index)

                // Inside the border, its corners following the frame's.
                RoundedImage {
                    objectName: "picture"
                    x: 1
                    y: 1
                    width: 318
                    height: 198
                    radius: 7
                    cover: true
                    source: slide.modelData
                }

                MouseArea {
                    objectName: "slideArea"
                    anchors.fill: parent
                    onClicked: carousel.slideClicked(slide.index)
                }
            }
        }

        CarouselArrow {
            objectName: "previousArrow"
            x: 4
            y: 86
            text: "‹"
            shown: carousel.canGoBack
            onClicked: carousel.previous()
        }

        CarouselArrow {
            objectName: "nextArrow"
            x: carousel.width - 36
            y: 86
            text: "›"
            shown: carousel.canGoForward
            onClicked: carousel.next()
        }
    }
}
