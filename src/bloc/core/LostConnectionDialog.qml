import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Core

// "No internet connection": shown while the connection is down; a tap beside it does not
// close it, its close button does (and cancels a pending close of the window). It may stay
// up for hours: its spinner turns in steps, a few frames a second.
DialogSurface {
    id: root

    objectName: "lostConnectionDialog"

    required property CoreBloc coreBloc

    dismissible: false
    radius: 10
    padding: 20

    contentItem: ColumnLayout {
        spacing: 12
        ToolButton {
            objectName: "lostConnectionClose"
            Layout.alignment: Qt.AlignRight
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            Accessible.name: qsTr("Close dialog")
            contentItem: MaterialIcon {
                text: "\ue5cd" // close
                size: 20
                color: "black"
            }
            onClicked: {
                root.coreBloc.cancelClose();
                root.close(undefined);
            }
        }
        MaterialIcon {
            Layout.alignment: Qt.AlignHCenter
            text: "\ue648" // signal_wifi_off
            size: 64
            color: AppColors.darkRed
        }
        PlainText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("No internet connection")
            color: AppColors.darkRed
            font.pixelSize: Styles.largeFontSize
            font.weight: Font.Light
            wrapMode: Text.Wrap
        }
        LoadingView {
            objectName: "lostConnectionRetrying"
            Layout.alignment: Qt.AlignHCenter
            longWait: true
        }
        PlainText {
            Layout.fillWidth: true
            Layout.maximumWidth: 320
            Layout.topMargin: 8
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("We are trying to connect, please check your connection")
            font.pixelSize: Styles.mediumFontSize
            font.weight: Font.Light
            wrapMode: Text.Wrap
        }
    }
}
