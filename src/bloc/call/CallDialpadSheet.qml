pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Voip

// The content item names its parts; it is made at once, which is what this view wants.
// qmllint disable deferred-property-id

// The dial pad over the call page. In the call (`toneMode`) every key is sent as a tone at
// once and shown above the keys; to choose a number for another sheet it collects the digits
// and closes with them.
SheetSurface {
    id: root

    objectName: "callDialpadSheet"

    required property VoIPBloc voipBloc
    property bool toneMode: true
    property string digits

    padding: 16

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: qsTr("Dialer")
                font.pixelSize: Styles.largeFontSize
                font.weight: Font.DemiBold
            }
            ToolButton {
                objectName: "dialpadClose"
                Accessible.name: qsTr("Close dialog")
                contentItem: MaterialIcon {
                    text: "\ue5cd"
                    size: 22
                    color: AppColors.black75
                }
                onClicked: root.close(undefined)
            }
        }
        Text {
            objectName: "dialpadDigits"
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: root.digits
            font.pixelSize: Styles.fontSizeDialPad
            color: AppColors.nearBlack
            elide: Text.ElideLeft
        }
        GridLayout {
            Layout.alignment: Qt.AlignHCenter
            columns: 3
            rowSpacing: 10
            columnSpacing: 24
            Repeater {
                model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"]
                delegate: RoundButton {
                    id: key
                    required property string modelData
                    objectName: "dialpadKey" + key.modelData
                    implicitWidth: 64
                    implicitHeight: 64
                    flat: true
                    text: key.modelData
                    font.pixelSize: 26
                    background: Rectangle {
                        radius: width / 2
                        color: key.down ? "#E0E0E0" : "#F2F2F2"
                    }
                    onClicked: {
                        root.digits += key.modelData;
                        if (root.toneMode)
                            root.voipBloc.sendDtmf(key.modelData);
                    }
                }
            }
        }
        RowLayout {
            visible: !root.toneMode
            Layout.alignment: Qt.AlignHCenter
            spacing: 16
            PrimaryButton {
                objectName: "dialpadUse"
                text: qsTr("OK")
                pressAction: () => root.close(root.digits)
            }
            ToolButton {
                Accessible.name: qsTr("Delete")
                contentItem: MaterialIcon {
                    text: "\ue14a" // backspace
                    size: 24
                    color: AppColors.black75
                }
                onClicked: root.digits = root.digits.slice(0, -1)
            }
        }
    }
}
