pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.InsideInfoQev

// The visitor-insight panel: where the visitor is and with what, the calls of the period,
// the page seen last ("NOW" while the visitor is on the site), the top pages and every visit.
ColumnLayout {
    id: root

    required property InsideInfoQEVBloc insideInfoQEVBloc
    property string clientId

    readonly property insideInfoQEVState qevState: root.insideInfoQEVBloc.state
    readonly property insideInfoQEVContent content: root.insideInfoQEVBloc.content

    spacing: 12

    Component.onCompleted: root.insideInfoQEVBloc.show(root.clientId)
    onClientIdChanged: root.insideInfoQEVBloc.show(root.clientId)

    PresentedSnackBars {
        id: notices
        host: root
    }
    Connections {
        target: root.insideInfoQEVBloc
        function onAlert(text: string) {
            notices.alert(text);
        }
    }

    LoadingView {
        Layout.alignment: Qt.AlignHCenter
        visible: root.qevState.status === InsideInfoQEVState.Loading
    }
    PlainText {
        objectName: "noOstrelInfo"
        Layout.fillWidth: true
        Layout.topMargin: 12
        horizontalAlignment: Text.AlignHCenter
        visible: (root.qevState.status === InsideInfoQEVState.Empty && root.clientId.length === 0)
                 || root.qevState.status === InsideInfoQEVState.Error
                 || (root.qevState.status === InsideInfoQEVState.Loaded && root.content.isEmptyData)
        text: qsTr("No ostrel info")
        font.pixelSize: Styles.largeFontSize
        color: AppColors.black60
    }
    QevGeneralInfo {
        objectName: "qevGeneralInfo"
        Layout.fillWidth: true
        visible: root.qevState.status === InsideInfoQEVState.Loaded && root.content.showGeneralInfo
        content: root.content
    }
    QevTopPages {
        objectName: "qevTopPages"
        Layout.fillWidth: true
        visible: root.qevState.status === InsideInfoQEVState.Loaded && root.content.showTopPages
        pages: root.content.topPages
    }
    QevSessions {
        objectName: "qevSessions"
        Layout.fillWidth: true
        visible: root.qevState.status === InsideInfoQEVState.Loaded && root.content.showAllSessions
        sessions: root.content.sessions
    }
}
