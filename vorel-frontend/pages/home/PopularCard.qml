import QtQuick

// A cell of the home page's Popular grid: one compact application card.
Item {
    id: cell

    property var app: ({})
    signal clicked(string appId)

    AppCard {
        objectName: "card"
        anchors.fill: parent
        app: cell.app
        compact: true
        onClicked: appId => cell.clicked(appId)
    }
}
