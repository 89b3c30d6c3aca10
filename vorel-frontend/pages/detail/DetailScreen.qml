import QtQuick
import Vorel

// The detail page of one application: "Loading..." while its data loads, otherwise the scrolling
// body (header, text sections, screenshots, website), and above either the screenshot lightbox
// while it is open. Which screenshot the lightbox opens on and whether it is open are the page's
// only state of its own; every action leaves as a callback.
Item {
    id: screen

    property var detail: ({})
    property bool busy: false
    property bool loading: false
    property var screenshots: []
    property string preferredProvider: "Flatpak"

    signal backRequested()
    signal installRequested(string packageId)
    signal removeRequested(string packageId)
    signal openUrl(string url)

    property bool lightboxOpen: false
    property int lightboxIndex: 0

    // One container for assistive technology, so that the page's parts are found as one group.
    Accessible.role: Accessible.Pane
    Accessible.name: "Application details"

    readonly property int screenshotCount: screenshots ? screenshots.length : 0

    function openLightbox(index) {
        lightboxIndex = index
        lightboxOpen = true
    }

    Item {
        objectName: "clipRegion"
        anchors.fill: parent
        clip: true

        Loader {
            objectName: "loadingState"
            anchors.fill: parent
            active: screen.loading
            visible: active
            sourceComponent: Item {
                Text {
                    objectName: "loadingText"
                    // Centred by hand, not rounded: a window narrower than the text gives a
                    // negative x and the text is cut at the page's edges.
                    x: (parent.width - width) * 0.5
                    y: (parent.height - height) * 0.5
                    text: "Loading..."
                    textFormat: Text.PlainText
                    color: Theme.foreground
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        Loader {
            id: bodyLoader
            objectName: "bodyState"
            anchors.fill: parent
            active: !screen.loading
            visible: active
            sourceComponent: DetailBody {
                detail: screen.detail
                busy: screen.busy
                preferredProvider: screen.preferredProvider
                screenshots: screen.screenshots
                screenshotCount: screen.screenshotCount
                onBackRequested: screen.backRequested()
                onInstallRequested: packageId => screen.installRequested(packageId)
                onRemoveRequested: packageId => screen.removeRequested(packageId)
                onOpenUrl: url => screen.openUrl(url)
                onSlideClicked: index => screen.openLightbox(index)
            }
        }

        Loader {
            id: lightboxLoader
            objectName: "lightboxSlot"
            anchors.fill: parent
            active: screen.lightboxOpen
            visible: active
            sourceComponent: Lightbox {
                screenshots: screen.screenshots
                startIndex: screen.lightboxIndex
                onCloseRequested: screen.lightboxOpen = false
            }
            // The page beneath keeps no keyboard focus while the lightbox is over it: a button
            // that had focus could otherwise still be pressed with the keyboard.
            onLoaded: item.forceActiveFocus()
        }
    }
}
