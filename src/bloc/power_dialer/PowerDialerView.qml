import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip
import Telvano.PowerDialer

// The power dialer's strip: whether it waits, runs, counts down or is paused, with its start,
// next and pause buttons. On the call page (onDark) it is drawn in white on the dark bar. The
// call page of a dialled row is the controller's request to the navigator.
Item {
    id: root

    required property PowerDialerBloc powerDialerBloc
    required property VoIPBloc voipBloc
    property bool onDark: false
    readonly property powerDialerState dialer: root.powerDialerBloc.state
    readonly property bool loaded: root.dialer.status === PowerDialerState.Loaded
    readonly property color textColor: root.onDark ? "white" : AppColors.black85

    implicitHeight: root.dialer.visible ? 60 : 0
    implicitWidth: 360
    visible: root.dialer.visible

    Rectangle {
        anchors.fill: parent
        color: root.onDark ? "transparent" : Qt.rgba(0, 0, 0, 0.18)
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: root.loaded ? 16 : 5
        anchors.rightMargin: root.loaded ? 10 : 5
        anchors.topMargin: root.loaded ? 12 : 14
        anchors.bottomMargin: root.loaded ? 12 : 14
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.alignment: root.dialer.isStarted && root.dialer.isTimer ? Qt.AlignTop : Qt.AlignVCenter
            spacing: 4
            MaterialIcon {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 16
                text: "\ue0b0" // call
                size: 16
                color: root.textColor
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                PlainLabel {
                    objectName: "powerDialerTitle"
                    Layout.fillWidth: true
                    text: root.dialer.status === PowerDialerState.Loading ? qsTr("Power Dialer - waiting...") : root.loaded && root.dialer.isPaused ? qsTr("Power Dialer - paused") : "Power Dialer"
                    font.pixelSize: 14
                    font.letterSpacing: 0.15
                    color: root.textColor
                    elide: Text.ElideRight
                }
                PlainLabel {
                    objectName: "powerDialerSubtitle"
                    visible: text.length > 0
                    text: root.dialer.status === PowerDialerState.Error ? qsTr("Unknown error") : root.loaded && root.dialer.isStarted && root.dialer.isTimer ? Translations.format(qsTr("Next call in: {time}"), {
                        "time": root.dialer.countdownText
                    }) : ""
                    font.pixelSize: 12
                    color: root.textColor
                }
            }
        }
        PowerDialerPlay {
            objectName: "powerDialerStart"
            visible: root.dialer.status === PowerDialerState.Error || (root.loaded && (!root.dialer.isStarted || root.dialer.isPaused))
            Layout.rightMargin: 5
            pressAction: function () {
                root.powerDialerBloc.start(root.voipBloc);
            }
        }
        PowerDialerNext {
            objectName: "powerDialerNext"
            visible: root.loaded && root.dialer.isStarted && !root.dialer.isPaused && root.dialer.isTimer
            Layout.rightMargin: 5
            pressAction: function () {
                root.powerDialerBloc.start(root.voipBloc);
            }
        }
        PowerDialerPause {
            objectName: "powerDialerPause"
            visible: root.loaded && root.dialer.isStarted && !root.dialer.isPaused
            pressAction: function () {
                root.powerDialerBloc.pause();
            }
        }
    }
}
