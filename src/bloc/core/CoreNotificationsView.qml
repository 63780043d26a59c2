import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.Core

// The main page's banners, one above the other: the PBX out of reach, a newer version, the
// missing permissions and the audio devices out of order.
ColumnLayout {
    id: root

    objectName: "coreNotificationsView"

    required property CoreBloc coreBloc
    required property VoIPBloc voipBloc

    readonly property int severity: root.coreBloc.state.newVersionSeverity

    spacing: 0

    // Not bound components: each banner loads its content, and Qt 6.4's Loader makes no bound
    // component; the linter then does not follow this file's id into them.
    // qmllint disable unqualified
    CoreBanner {
        objectName: "pbxBanner"
        Layout.fillWidth: true
        shown: root.voipBloc.state.transportStatus === VoIPState.Disconnected || !root.coreBloc.state.isInternetAvailable
        TopNotification {
            width: parent.width
            color: "#CC561E"
            icon: "\ue0de" // phonelink_off
            text: qsTr("Unable to establish connection with PBX servers")
        }
    }
    CoreBanner {
        objectName: "versionBanner"
        Layout.fillWidth: true
        shown: root.severity !== CoreState.None
        Rectangle {
            objectName: "versionBannerStrip"
            width: parent.width
            implicitHeight: versionRow.implicitHeight + 20
            height: implicitHeight
            color: root.severity === CoreState.Minor ? AppColors.green : root.severity === CoreState.Major ? "#F2994A" : "#EB5757"
            RowLayout {
                id: versionRow
                anchors.fill: parent
                anchors.margins: 10
                spacing: 10
                Item {
                    Layout.fillWidth: true
                }
                MaterialIcon {
                    text: "\ue923" // system_update
                    size: 20
                    color: "white"
                }
                PlainText {
                    id: versionText
                    objectName: "versionBannerText"
                    Layout.maximumWidth: versionRow.width - 60
                    wrapMode: Text.Wrap
                    textFormat: Text.StyledText
                    color: "white"
                    linkColor: "white"
                    font.pixelSize: Styles.mediumFontSize
                    text: qsTr("There is a newer version available for downloading") + " <a href=\"download\">" + qsTr("by link") + "</a>"
                    onLinkActivated: Links.open(versionText, CoreViewRules.downloadUrl())
                    HoverHandler {
                        cursorShape: versionText.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
            }
        }
    }
    CoreBanner {
        objectName: "permissionsBanner"
        Layout.fillWidth: true
        shown: !root.coreBloc.state.isAllPermissionsAllowed && !root.coreBloc.state.isNotificationsAllowed && !root.coreBloc.state.mediaDeviceAccessError
        TopNotification {
            width: parent.width
            color: "#F2994A"
            icon: "\ue8b8" // settings
            text: qsTr("Permission to receive notifications is missing. Enable settings to receive notifications about new chats and calls")
        }
    }
    CoreBanner {
        objectName: "audioDevicesBanner"
        Layout.fillWidth: true
        shown: root.coreBloc.state.mediaDeviceAccessError
        TopNotification {
            width: parent.width
            color: AppColors.darkRed
            icon: "\ue02b" // mic_off
            text: qsTr("The speakers or microphone are not detected or are not working")
        }
    }
    // qmllint enable unqualified
}
