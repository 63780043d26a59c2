import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.Core

// The caller card: the direction and the line it came in on, who called whom, the
// forwarding route the call took, and an icon of the call's state; red once declined.
Rectangle {
    id: root

    required property voipCall call
    required property string host

    readonly property string directionLabel: root.call.to.length > 0 ? qsTr("To") : qsTr("From")
    readonly property bool live: root.call.valid && (root.call.status === VoIPCall.Progress || root.call.status === VoIPCall.Connecting || root.call.status === VoIPCall.Init)

    implicitHeight: layout.implicitHeight + 32
    radius: 12
    color: root.call.valid && root.call.status === VoIPCall.Declined ? Qt.rgba(235 / 255, 87 / 255, 87 / 255, 0.9) : Qt.rgba(0, 0, 0, 0.15)

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            spacing: 16
            PlainText {
                text: "\ue81b"
                font.family: Styles.qevIcons
                font.pixelSize: 0.8 * Styles.iconSize
                color: Qt.rgba(0xF5 / 255, 0xF8 / 255, 0xFA / 255, 0.8)
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                PlainText {
                    objectName: "callerDirection"
                    Layout.fillWidth: true
                    text: root.directionLabel + ": " + root.host
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: Styles.largeFontSize
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                PlainText {
                    visible: root.call.from.length >= 6
                    text: CoreViewRules.prettyNumber(root.call.from)
                    color: "white"
                    font.pixelSize: Styles.largeFontSize
                }
                PlainText {
                    visible: root.call.to.length >= 6
                    text: CoreViewRules.prettyNumber(root.call.to)
                    color: "white"
                    font.pixelSize: Styles.largeFontSize
                }
            }
            MaterialIcon {
                objectName: "callerStateIcon"
                visible: root.call.valid
                text: root.live ? "\ue61c" : "\ue0b1" // phone_forwarded, call_end
                size: 1.3 * Styles.iconSize
                color: "white"
            }
        }
        Rectangle {
            visible: root.call.forwardingScheme.length > 0
            Layout.fillWidth: true
            Layout.rightMargin: 10
            Layout.preferredHeight: 1
            color: "#F5F8FA"
        }
        RowLayout {
            visible: root.call.forwardingScheme.length > 0
            Layout.fillWidth: true
            spacing: 12
            MaterialIcon {
                text: "\uf184" // alt_route
                size: Styles.iconSize
                rotation: 90
                color: "#F5F8FA"
            }
            PlainText {
                objectName: "callerForwardingScheme"
                Layout.fillWidth: true
                text: root.call.forwardingScheme
                color: "white"
                font.pixelSize: Styles.mediumFontSize
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }
}
