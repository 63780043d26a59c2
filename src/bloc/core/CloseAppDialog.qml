import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Core

// Asked before the window closes: "Yes" ends every call and confirms (the dialog stays until
// the window goes), "No" cancels. A tap beside it does nothing.
DialogSurface {
    id: root

    objectName: "closeAppDialog"

    required property CoreBloc coreBloc

    dismissible: false
    radius: 10

    // As wide as the text wants up to 360, narrower when the window is: the text wraps and the
    // two equal buttons share the width, so nothing runs past the card's edge.
    contentItem: ColumnLayout {
        spacing: 24
        PlainText {
            objectName: "closeAppText"
            Layout.fillWidth: true
            Layout.preferredWidth: 360
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Closing the application will finish all ongoing calls, and you will stop receiving new calls. Are you sure?")
            font.family: Styles.openSans
            font.pixelSize: Styles.extraLargeFontSize
            wrapMode: Text.Wrap
            color: AppColors.nearBlack
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: 2 * 170 + 16
            Layout.alignment: Qt.AlignHCenter
            spacing: 16
            PrimaryButton {
                objectName: "closeAppYes"
                Layout.fillWidth: true
                Layout.preferredWidth: 170
                minimumWidth: 0
                text: qsTr("Yes")
                fontSize: Styles.extraLargeFontSize
                pressAction: () => root.coreBloc.confirmClose()
            }
            PrimaryButton {
                objectName: "closeAppNo"
                Layout.fillWidth: true
                Layout.preferredWidth: 170
                minimumWidth: 0
                text: qsTr("No")
                backgroundColor: AppColors.grey
                fontSize: Styles.extraLargeFontSize
                pressAction: () => {
                    root.coreBloc.cancelClose();
                    root.close(undefined);
                }
            }
        }
    }
}
