import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Core

// A newer version must (blocked) or should (critical) be installed. "Update" opens the
// download page; only a critical update can be put off ("Later", a drag down).
SheetSurface {
    id: root

    objectName: "updateSheet"

    required property bool blocked

    draggable: !root.blocked
    padding: 24

    contentItem: ColumnLayout {
        spacing: 16
        MaterialIcon {
            Layout.alignment: Qt.AlignHCenter
            text: "\ue923" // system_update
            size: 80
            color: AppColors.green
        }
        PlainText {
            objectName: "updateTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.blocked ? qsTr("Update required!") : qsTr("New version available")
            font.family: Styles.roboto
            font.pixelSize: 24
            color: AppColors.nearBlack
            wrapMode: Text.Wrap
        }
        PlainText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.blocked ? qsTr("The application is outdated. Update it to the latest version to continue using it") : qsTr("Update your application")
            font.pixelSize: Styles.largeFontSize
            color: AppColors.black75
            wrapMode: Text.Wrap
        }
        PrimaryButton {
            objectName: "updateButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 48
            text: qsTr("Update")
            fontWeight: Font.ExtraLight
            pressAction: () => {
                Links.open(root, CoreViewRules.downloadUrl());
                if (!root.blocked)
                    root.close(undefined);
            }
        }
        PrimaryButtonWithoutBg {
            objectName: "updateLater"
            Layout.alignment: Qt.AlignHCenter
            visible: !root.blocked
            text: qsTr("Later")
            pressAction: () => root.close(undefined)
        }
    }
}
