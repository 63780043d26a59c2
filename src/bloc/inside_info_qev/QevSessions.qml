pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.InsideInfoQev

// "All sessions": one expandable tile per visit with its summary and its events.
ColumnLayout {
    id: root

    property list<qevSessionRow> sessions

    spacing: 8

    PlainText {
        text: qsTr("All sessions")
        font.pixelSize: Styles.extraLargeFontSize
        font.bold: true
        color: AppColors.nearBlack
    }
    QevNoData {
        Layout.fillWidth: true
        visible: root.sessions.length === 0
    }
    Repeater {
        model: root.sessions
        delegate: QevSessionTile {
            Layout.fillWidth: true
        }
    }
}
