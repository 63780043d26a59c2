import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Telvano.Ui

// A filled button of the primary colour with a centred white label; disabled without action.
Button {
    id: root

    property var pressAction: null

    enabled: typeof root.pressAction === "function"
    highlighted: true
    Material.background: Material.primary
    padding: 12
    font.pixelSize: Styles.largeFontSize * 1.1
    font.weight: Font.Light
    font.capitalization: Font.MixedCase

    contentItem: PlainText {
        text: root.text
        font: root.font
        color: "white"
        lineHeight: 1.0
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    onClicked: {
        const run = root.pressAction;
        run();
    }
}
