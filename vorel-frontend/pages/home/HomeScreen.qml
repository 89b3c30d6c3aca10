import QtQuick

// The home page: hero banner, then "Popular" (a grid of compact cards, five to a row),
// "Recently Added" (the carousel) and "Categories" (tiles, four to a row); each section exists
// only while its list has rows. While loading, only "Loading..." is shown.
Item {
    id: screen

    property var categories: null
    property bool loading: false
    property var popularApps: null
    property var recentApps: null

    signal categoryClicked(string categoryId)
    signal appClicked(string appId)

    readonly property int popularCount: popularApps ? popularApps.count : 0
    readonly property int recentCount: recentApps ? recentApps.count : 0
    readonly property int categoryCount: categories ? categories.count : 0
    readonly property real p: Theme.layoutPadding
    // Width of the Popular and Categories grids.
    readonly property real gridWidth: width - 32 - 2 * p
    // The scrolled content's height, from the row counts alone.
    readonly property real contentHeight: 200
        + (popularCount > 0 ? Math.ceil(popularCount / 5) * 164 + 44 : 0)
        + (recentCount > 0 ? 244 : 0)
        + (categoryCount > 0 ? Math.ceil(categoryCount / 4) * 114 + 52 : 0)
        + 16

    clip: true

    Loader {
        objectName: "loadingState"
        anchors.fill: parent
        active: screen.loading
        visible: active
        sourceComponent: Item {
            Text {
                objectName: "loadingText"
                x: screen.p
                width: parent.width - 2 * screen.p
                y: (parent.height - height) / 2
                text: "Loading..."
                textFormat: Text.PlainText
                color: Theme.foreground
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Loader {
        objectName: "contentState"
        anchors.fill: parent
        active: !screen.loading
        visible: active
        sourceComponent: Flickable {
            objectName: "scrollArea"
            contentWidth: width
            contentHeight: screen.contentHeight
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds

            Column {
                objectName: "contentColumn"
                x: 16
                y: 16
                width: screen.width - 32

                HeroBanner {
                    objectName: "hero"
                    width: parent.width
                    height: 140
                }

                Loader {
                    objectName: "popularSection"
                    active: screen.popularCount > 0
                    visible: active
                    width: parent.width
                    sourceComponent: Item {
                        height: 20 + popularTitle.implicitHeight + 4 + popularGrid.height + screen.p
                        SectionTitle {
                            id: popularTitle
                            y: 20
                            text: "Popular"
                        }
                        Item {
                            id: popularGrid
                            objectName: "popularGrid"
                            x: screen.p
                            y: 20 + popularTitle.implicitHeight + 4
                            width: screen.gridWidth
                            height: Math.ceil(screen.popularCount / 5) * 164
                            Repeater {
                                model: screen.popularApps
                                delegate: PopularCard {
                                    required property int index
                                    required property var model
                                    objectName: "popular" + index
                                    x: (index % 5) * (screen.gridWidth + 12) / 5
                                    y: (index - index % 5) / 5 * 164
                                    width: (screen.gridWidth + 12) / 5 - 12
                                    height: 152
                                    app: ({ icon: model.icon, id: model.id,
                                            installed: model.installed, name: model.name,
                                            summary: model.summary })
                                    onClicked: appId => screen.appClicked(appId)
                                }
                            }
                        }
                    }
                }

                Loader {
                    objectName: "recentSection"
                    active: screen.recentCount > 0
                    visible: active
                    width: parent.width
                    sourceComponent: Item {
                        height: 20 + recentTitle.implicitHeight + 8 + 192 + screen.p
                        SectionTitle {
                            id: recentTitle
                            y: 20
                            text: "Recently Added"
                        }
                        // As wide as the section, so it reaches p beyond its right edge.
                        Carousel {
                            objectName: "carousel"
                            x: screen.p
                            y: 20 + recentTitle.implicitHeight + 8
                            width: parent.width
                            height: 192
                            apps: screen.recentApps
                            onAppClicked: appId => screen.appClicked(appId)
                        }
                    }
                }

                Loader {
                    objectName: "categoriesSection"
                    active: screen.categoryCount > 0
                    visible: active
                    width: parent.width
                    sourceComponent: Item {
                        height: 20 + categoriesTitle.implicitHeight + 8 + categoryGrid.height
                                + screen.p
                        SectionTitle {
                            id: categoriesTitle
                            y: 20
                            text: "Categories"
                        }
                        Item {
                            id: categoryGrid
                            objectName: "categoryGrid"
                            x: screen.p
                            y: 20 + categoriesTitle.implicitHeight + 8
                            width: screen.gridWidth
                            height: Math.ceil(screen.categoryCount / 4) * 114
                            Repeater {
                                model: screen.categories
                                delegate: CategoryCard {
                                    required property int index
                                    required property var model
                                    objectName: "category" + index
                                    x: (index % 4) * (screen.gridWidth + 12) / 4
                                    y: (index - index % 4) / 4 * 114
                                    width: (screen.gridWidth + 12) / 4 - 12
                                    height: 104
                                    category: ({ color: model.color, icon: model.icon,
                                                 id: model.id, name: model.name })
                                    onClicked: key => screen.categoryClicked(key)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
