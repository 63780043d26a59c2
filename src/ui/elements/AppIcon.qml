import QtQuick
import Telvano.Ui

// A packaged picture at a height, optionally tinted (source-in). Use with the AppIcons
// paths: `AppIcon { source: AppIcons.callStatus(status); size: Styles.sizeIconSize }`.
SvgPicture {
    id: root

    property real size: 24

    implicitHeight: root.size
    implicitWidth: root.size
    fit: SvgPicture.Contain
}
