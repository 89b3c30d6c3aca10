import QtQuick

// One screenshot large over the whole detail page, with previous and next arrows and a close
// button. A click anywhere else (the picture included) asks to close. It takes the keyboard focus
// and swallows every key, and it takes every hover and wheel event over it, so nothing of the
// page beneath reacts while it is open; no key closes it or steps.
FocusScope {
    id: lightbox

    property var screenshots: []
    property int startIndex: 0
    // Follows startIndex until the first step; a step then gives it a value of its own.
    property int currentIndex: startIndex
    signal closeRequested()

    readonly property int count: screenshots ? screenshots.length : 0
    readonly property string currentSource: currentIndex >= 0 && currentIndex < count
                                            ? String(screenshots[currentIndex]) : ""

    function previous() {
        if (currentIndex > 0)
            currentIndex = currentIndex - 1
    }
    function next() {
        if (currentIndex < count - 1)
            currentIndex = currentIndex + 1
    }

    focus: true
    Keys.onPressed: event => event.accepted = true
    Keys.onReleased: event => event.accepted = true
    Keys.onShortcutOverride: event => event.accepted = true

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        color: "#aa000000"

        MouseArea {
            objectName: "backdropArea"
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onClicked: lightbox.closeRequested()
            onWheel: wheel => wheel.accepted = true
        }

        Image {
            objectName: "picture"
            x: parent.width * 0.05
            y: parent.height * 0.05
            width: parent.width * 0.9
            height: parent.height * 0.9
            source: lightbox.currentSource
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
            asynchronous: true
            // The window's images are already in memory; a copy per use would outlive the page.
            cache: false
            Accessible.role: Accessible.Graphic
            Accessible.name: ""
        }

        LightboxButton {
            objectName: "previousButton"
            x: 16
            y: (parent.height - 48) * 0.5
            width: 48
            height: 48
            text: "‹"
            glyphSize: 28
            shown: lightbox.currentIndex > 0
            onClicked: lightbox.previous()
        }

        LightboxButton {
            objectName: "nextButton"
            x: parent.width - 64
            y: (parent.height - 48) * 0.5
            width: 48
            height: 48
            text: "›"
            glyphSize: 28
            shown: lightbox.currentIndex < lightbox.count - 1
            onClicked: lightbox.next()
        }

        LightboxButton {
            objectName: "closeButton"
            x: parent.width - 56
            y: 16
            width: 40
            height: 40
            text: "×"
            glyphSize: 22
            fades: false
            onClicked: lightbox.closeRequested()
        }
    }
}
