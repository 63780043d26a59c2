import QtQuick
import Telvano.Ui
import Telvano.Volubio

// One attachment of a message: a picture (from the web through the disk cache, or a local
// file), a sticker animation, a grey placeholder while the picture is not local yet, or a
// file tile with its transfer state. Uploading attachments are veiled white with their
// progress ring.
Item {
    id: root

    required property chatMedia media
    required property bool isOwn
    property real maxWidth: 280
    property real maxHeight: 320
    property real fixedSize: 0 // both sides when several pictures share a message
    property bool tappable: false
    // The colour around the tile: the chat's background.
    property color backdrop: "white"

    signal tapped(chatMedia media)

    readonly property int tile: root.media.tile
    // Video and audio that are on this computer play in the chat; anything else stays a tile.
    readonly property bool playable: root.tile === ChatMediaItem.File && !root.media.isUploading && !root.media.isDownloadable && root.media.url.length > 0 && !root.media.url.startsWith("http") && (root.media.type === "video" || root.media.type === "audio")

    implicitWidth: root.playable ? playerTile.implicitWidth : root.fixedSize > 0 ? root.fixedSize : root.tile === ChatMediaItem.Picture ? Math.min(root.maxWidth, 240) : root.tile === ChatMediaItem.Sticker ? 160 : root.tile === ChatMediaItem.Placeholder ? 100 : fileTile.implicitWidth
    implicitHeight: root.playable ? playerTile.implicitHeight : root.fixedSize > 0 ? root.fixedSize : root.tile === ChatMediaItem.Picture ? Math.min(root.maxHeight, 200) : root.tile === ChatMediaItem.Sticker ? 160 : root.tile === ChatMediaItem.Placeholder ? 200 : fileTile.implicitHeight

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 8
        color: "transparent"
        clip: true

        ChatPicture {
            objectName: "mediaPicture"
            anchors.fill: parent
            visible: root.tile === ChatMediaItem.Picture
            address: root.tile === ChatMediaItem.Picture ? root.media.url : ""
            horizontalAlignment: root.isOwn ? Image.AlignRight : Image.AlignLeft
        }
        Sticker {
            objectName: "mediaSticker"
            anchors.fill: parent
            visible: root.tile === ChatMediaItem.Sticker
            path: root.tile === ChatMediaItem.Sticker ? root.media.url : ""
            fileName: root.media.fileName
        }
        Rectangle {
            objectName: "mediaPlaceholder"
            anchors.fill: parent
            visible: root.tile === ChatMediaItem.Placeholder
            color: "#FFBDBDBD"
        }
        MediaFileTile {
            id: fileTile
            objectName: "mediaFile"
            visible: !root.playable && (root.tile === ChatMediaItem.File || root.tile === ChatMediaItem.Processing || root.tile === ChatMediaItem.Error)
            width: parent.width
            media: root.media
            isOwn: root.isOwn
            maxWidth: root.maxWidth
        }
        Rectangle {
            anchors.fill: parent
            visible: root.tile !== ChatMediaItem.File && root.tile !== ChatMediaItem.Processing && root.tile !== ChatMediaItem.Error
            color: Qt.rgba(1, 1, 1, root.media.isUploading ? 0.54 : 0.1)
        }
        // Rounds the corners of a picture. Qt Quick clips to rectangles only, and a shader
        // mask is not drawn by the software renderer that runs where there is no GPU, so a
        // ring of the backdrop's colour covers the corners: its inner edge is the tile's
        // outline with a radius of 8, and the frame clips what lies beyond the tile.
        Rectangle {
            objectName: "mediaCorners"
            visible: root.tile === ChatMediaItem.Picture || root.tile === ChatMediaItem.Placeholder
            x: -4
            y: -4
            width: parent.width + 8
            height: parent.height + 8
            radius: 12
            color: "transparent"
            border.width: 4
            border.color: root.backdrop
        }
        MediaGlyph {
            anchors.centerIn: parent
            visible: root.media.isUploading && (root.tile === ChatMediaItem.Picture || root.tile === ChatMediaItem.Placeholder || root.tile === ChatMediaItem.Sticker)
            media: root.media
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.tappable && !root.playable
        cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tapped(root.media)
    }
    // The player is not a bound component: Qt 6.4 refuses to make a bound component inside
    // a row that a list or a repeater made ("outside its creation context"), and a downloaded
    // video or audio then showed nothing at all.
    Loader {
        id: playerTile
        anchors.fill: parent
        active: root.playable
        // Not a bound component: Qt 6.4's Loader makes none; the linter then does not follow this
        // file's ids into it.
        // qmllint disable unqualified
        sourceComponent: MediaPlayerTile {
            objectName: "mediaPlayerTile"
            media: root.media
            isOwn: root.isOwn
            maxWidth: root.maxWidth
        }
        // qmllint enable unqualified
    }
}
