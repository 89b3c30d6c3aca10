import QtQuick
import QtQuick.Controls

ApplicationWindow {
    title: "Vorel Software"
    width: 1000
    height: 700
    visible: true
}
