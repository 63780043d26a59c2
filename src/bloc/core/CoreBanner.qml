import QtQuick

// One banner layer: fades in over 100 ms while `shown`, out over 2 s when it no longer
// holds, and takes no height once faded out. Its content is made when it first shows (most
// sessions never see most banners), not with the page.
Item {
    id: root

    property bool shown: false
    default property Component content

    implicitHeight: root.visible ? holder.implicitHeight : 0
    opacity: root.shown ? 1 : 0
    visible: root.opacity > 0

    Behavior on opacity {
        NumberAnimation {
            duration: root.shown ? 100 : 2000
        }
    }

    Loader {
        id: holder
        width: root.width
        active: root.visible || holder.item !== null
        sourceComponent: root.content
    }
}
