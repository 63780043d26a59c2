import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtMultimedia
import Telvano.Ui
import Telvano.Volubio

// A downloaded video or audio attachment played in the chat: a dark frame with a play
// button (a video shows its first frame once the agent asks for it; nothing is read before),
// then play/pause, the position and the length. Only local files are played: an attachment
// that is not downloaded stays a file tile with its download badge.
// The player's times are 64-bit integers, a type qmllint does not know.
// qmllint disable property type compiler

Rectangle {
    id: root

    required property chatMedia media
    required property bool isOwn
    property real maxWidth: 280

    readonly property bool isVideo: root.media.type === "video"
    readonly property bool playing: player.playbackState === MediaPlayer.PlayingState
    property bool started: false

    function toggle() {
        if (!root.started) {
            // A file name may hold "#", "?" or "%": the path is made a file address as a
            // whole, not pasted behind "file://" where those would start a fragment or a query.
            player.source = ChatImages.source(root.media.url);
            root.started = true;
        }
        if (root.playing)
            player.pause();
        else
            player.play();
    }

    function clock(ms: real): string {
        const seconds = Math.max(0, Math.floor(ms / 1000));
        const minutes = Math.floor(seconds / 60);
        return minutes + ":" + String(seconds % 60).padStart(2, "0");
    }

    implicitWidth: Math.min(root.maxWidth, 260)
    implicitHeight: (root.isVideo ? root.implicitWidth * 9 / 16 : 0) + controls.implicitHeight + 12
    radius: 12
    color: root.isVideo ? "#FF202124" : root.isOwn ? AppColors.green : "#FFF5F5F5"
    clip: true

    MediaPlayer {
        id: player
        objectName: "mediaPlayer"
        videoOutput: root.isVideo ? video : null
        audioOutput: AudioOutput {}
    }

    VideoOutput {
        id: video
        objectName: "videoOutput"
        visible: root.isVideo
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: root.isVideo ? root.implicitWidth * 9 / 16 : 0
        fillMode: VideoOutput.PreserveAspectFit
    }
    RoundButton {
        objectName: "playOverlay"
        visible: root.isVideo && !root.playing
        anchors.centerIn: video
        width: 52
        height: 52
        Material.background: Qt.rgba(0, 0, 0, 0.55)
        contentItem: MaterialIcon {
            text: "\ue037" // play_arrow
            size: 30
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: root.toggle()
    }

    RowLayout {
        id: controls
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        spacing: 6
        readonly property color ink: root.isVideo || root.isOwn ? "white" : AppColors.nearBlack

        ToolButton {
            objectName: "playButton"
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            contentItem: MaterialIcon {
                text: root.playing ? "\ue034" : "\ue037" // pause, play_arrow
                size: 24
                color: controls.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: root.toggle()
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            PlainText {
                Layout.fillWidth: true
                text: root.media.fileName
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: 13
                color: controls.ink
            }
            Slider {
                objectName: "playerPosition"
                Layout.fillWidth: true
                Layout.preferredHeight: 20
                from: 0
                to: Math.max(1, player.duration)
                value: player.position
                enabled: player.seekable
                onMoved: player.position = value
            }
        }
        PlainText {
            text: root.started ? root.clock(player.position) + " / " + root.clock(player.duration) : root.media.sizeText
            font.pixelSize: 11
            color: controls.ink
        }
    }
}
