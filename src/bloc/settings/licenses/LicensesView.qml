pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Telvano.Ui
import Telvano.Settings

// The open-source components of the build, one card each (name and what it is); a tap opens
// the component's licence text.
SimplePage {
    id: root

    objectName: "licensesView"

    required property LicensesList licensesList

    title: qsTr("Licenses")
    returnButtonHandler: () => root.licensesList.leave()

    ListView {
        id: list
        objectName: "licensesListView"
        anchors.fill: parent
        topMargin: 8
        bottomMargin: 8
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        model: root.licensesList.records
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: row

            required property int index
            required property licenseRecord modelData

            objectName: "licenseRow"
            width: list.width
            implicitHeight: card.implicitHeight + 16

            Rectangle {
                id: card
                x: 8
                y: 8
                width: row.width - 16
                implicitHeight: texts.implicitHeight + 24
                radius: 8
                color: tap.pressed ? AppColors.black12 : (hover.hovered ? AppColors.lightGreen : AppColors.searchBackground)

                Column {
                    id: texts
                    x: 16
                    y: 12
                    width: card.width - 32
                    spacing: 2
                    PlainText {
                        objectName: "licenseTitle"
                        width: texts.width
                        text: row.modelData.title
                        elide: Text.ElideRight
                        font.family: Styles.openSans
                        font.pixelSize: Styles.extraLargeFontSize
                        font.weight: Font.DemiBold
                        color: AppColors.nearBlack
                    }
                    PlainText {
                        width: texts.width
                        text: row.modelData.description
                        wrapMode: Text.Wrap
                        font.family: Styles.openSans
                        font.pixelSize: Styles.mediumFontSize
                        color: AppColors.black60
                    }
                }
                HoverHandler {
                    id: hover
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    id: tap
                    onTapped: root.licensesList.open(row.index)
                }
            }
        }
    }
}
