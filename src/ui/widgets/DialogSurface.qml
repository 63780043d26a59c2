import QtQuick
import QtQuick.Controls.Material.impl
import Telvano.Ui

// A dialog card: white, rounded, lifted above the scrim by the Material dialog shadow, its
// size following its `contentItem`. The root view centres it.
ModalSurface {
    id: root

    property real radius: 4

    padding: 24
    background: Rectangle {
        objectName: "dialogCard"
        radius: root.radius
        color: "white"
        layer.enabled: true
        layer.effect: ElevationEffect {
            elevation: 24
        }
    }
}
