import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Settings

// The About page: what the product is, the terms of use, the open-source licences and the
// feedback page; the rights line and the running build at the bottom (a tap copies the build's
// name). Leaving the page asks for a version check and saves nothing.
SimplePage {
    id: root

    objectName: "aboutView"

    required property AboutInfo aboutInfo

    title: qsTr("About")
    returnButtonHandler: () => root.aboutInfo.leave()

    Timer {
        id: copiedNotice
        interval: 0
        onTriggered: SnackBars.info(root, qsTr("Version copied to clipboard"))
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: 12
        spacing: 0

        Flickable {
            id: upper
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: column.implicitHeight + 32
            boundsBehavior: Flickable.DragOverBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column
                x: 24
                y: 16
                width: upper.width - 48
                spacing: 14

                // The mascot the page's design names (zarov/zarov2.png) is not among the
                // assets; the mascot's other pose stands in.
                SvgPicture {
                    objectName: "aboutPicture"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: Math.min(180, column.width * 0.5)
                    Layout.preferredHeight: Layout.preferredWidth
                    source: "assets/images/zarov/Zarov9.svg"
                    fit: SvgPicture.Contain
                }
                PlainText {
                    objectName: "aboutTitle"
                    Layout.fillWidth: true
                    text: "Quorvanta Telvano"
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.family: Styles.openSans
                    font.pixelSize: Styles.extraLargeFontSize
                    font.weight: Font.DemiBold
                    color: AppColors.nearBlack
                }
                PlainText {
                    objectName: "aboutDescription"
                    Layout.fillWidth: true
                    Layout.maximumWidth: 560
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Communicate with users through the channel that suits them best: by phone or in messengers. All calls and messages are routed to a single interface. Get valuable customer insights. Save about 5 hours of working time per month per manager.")
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    lineHeight: 1.2
                    font.family: Styles.openSans
                    font.pixelSize: Styles.mediumFontSize
                    color: AppColors.black75
                }
                HyperlinkButton {
                    objectName: "termsOfUseLink"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: column.width
                    Layout.topMargin: 8
                    text: root.aboutInfo.linkLabel(qsTr("Terms of Use"))
                    url: Links.termsOfUse
                    fontSize: Styles.largeFontSize
                }
                PlainText {
                    id: licenses
                    objectName: "licensesLink"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: column.width
                    text: qsTr("Licenses")
                    font.pixelSize: Styles.largeFontSize
                    font.underline: true
                    color: "#4BAE50"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    HoverHandler {
                        id: licensesHover
                        cursorShape: Qt.PointingHandCursor
                    }
                    TapHandler {
                        onTapped: root.aboutInfo.openLicenses()
                    }
                    PlainToolTip {
                        shown: licensesHover.hovered
                        text: licenses.text
                    }
                }
                HyperlinkButton {
                    objectName: "feedbackLink"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: column.width
                    text: qsTr("Leave feedback")
                    url: Links.support
                    fontSize: Styles.largeFontSize
                }
            }
        }

        PlainText {
            objectName: "aboutRights"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            text: Translations.format(qsTr("© {year} Quorvanta. All rights reserved."), {
                year: String(root.aboutInfo.year)
            })
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: Styles.openSans
            font.pixelSize: Styles.smallFontSize
            color: AppColors.black60
        }
        PlainText {
            objectName: "aboutVersion"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            text: root.aboutInfo.versionText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: Styles.openSans
            font.pixelSize: Styles.smallFontSize
            color: AppColors.black60
            TapHandler {
                onTapped: {
                    root.aboutInfo.copyVersion();
                    copiedNotice.start();
                }
            }
        }
    }
}
