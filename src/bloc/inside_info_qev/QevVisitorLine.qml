pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui

// The flag and city at the left; the browser, system and device pictures at the right.
RowLayout {
    id: root

    property string countryIso
    property string city
    property string browser
    property string operatingSystem
    property string device

    spacing: 8

    AppIcon {
        size: 20
        source: AppIcons.flagPicture(root.countryIso)
    }
    PlainText {
        text: root.city
        textFormat: Text.PlainText
        font.pixelSize: Styles.mediumFontSize
        color: AppColors.nearBlack
    }
    Item {
        Layout.fillWidth: true
    }
    Repeater {
        model: [
            { picture: AppIcons.browser(root.browser), tip: root.browser },
            { picture: AppIcons.os(root.operatingSystem), tip: root.operatingSystem },
            { picture: AppIcons.device(root.device), tip: qsTranslate("qv", root.device) }
        ]
        delegate: AppIcon {
            id: picture
            required property var modelData
            objectName: "visitorDevicePicture"
            size: 20
            source: picture.modelData.picture
            HoverHandler {
                id: hover
            }
            // The visitor's browser, system and device as their browser reported them.
            PlainToolTip {
                objectName: "visitorPictureTip"
                shown: hover.hovered
                text: picture.modelData.tip
            }
        }
    }
}
