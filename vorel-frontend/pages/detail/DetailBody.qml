import QtQuick
import Vorel

// The scrolling content of the detail page, top to bottom: the header, the summary and the
// description, the screenshot band and the website. A section whose text is empty (exactly
// empty: a text of spaces still shows) takes no room; the carousel exists while there is at
// least one screenshot. It only scrolls vertically and starts at the top.
Flickable {
    id: body

    property var detail: ({})
    property bool busy: false
    property string preferredProvider: ""
    property var screenshots: []
    property int screenshotCount: 0

    signal backRequested()
    signal installRequested(string packageId)
    signal removeRequested(string packageId)
    signal openUrl(string url)
    signal slideClicked(int index)

    readonly property string summary: detail && detail.summary ? String(detail.summary) : ""
    readonly property string description: detail && detail.description
                                          ? String(detail.description) : ""
    readonly property string homepage: detail && detail.homepage ? String(detail.homepage) : ""

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 32
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        objectName: "column"
        width: body.width
        spacing: 0

        DetailHeader {
            objectName: "detailHeader"
            width: column.width
            detail: body.detail
            busy: body.busy
            preferredProvider: body.preferredProvider
            onBackRequested: body.backRequested()
            onInstallRequested: packageId => body.installRequested(packageId)
            onRemoveRequested: packageId => body.removeRequested(packageId)
        }

        Loader {
            objectName: "summarySection"
            width: column.width
            active: body.summary !== ""
            visible: active
            sourceComponent: DetailTextSection {
                text: body.summary
                fontSize: 13
                textColor: Theme.fade(Theme.foreground, 0.9)
                topPadding: 16
            }
        }

        Loader {
            objectName: "descriptionSection"
            width: column.width
            active: body.description !== ""
            visible: active
            sourceComponent: DetailTextSection {
                text: body.description
                fontSize: 12
                textColor: Theme.fade(Theme.foreground, 0.75)
                topPadding: 0
            }
        }

        Item {
            objectName: "screenshotBand"
            width: column.width
            height: 16 + (carouselLoader.active ? 220 : 0)

            Loader {
                id: carouselLoader
                objectName: "carouselSlot"
                x: 8
                y: 8
                width: parent.width - 16
                height: 220
                active: body.screenshotCount > 0
                visible: active
                sourceComponent: ScreenshotCarousel {
                    screenshots: body.screenshots
                    onSlideClicked: index => body.slideClicked(index)
                }
            }
        }

        Loader {
            objectName: "websiteSection"
            width: column.width
            active: body.homepage !== ""
            visible: active
            sourceComponent: DetailWebsiteSection {
                homepage: body.homepage
                onOpenUrl: url => body.openUrl(url)
            }
        }
    }
}
