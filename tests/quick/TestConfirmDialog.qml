import QtQuick
import QtQuick.Layouts
import Telvano.Ui
import Telvano.Login

// A dialog route of the tests: a question given as the route's argument, the controller of the
// page below it and the navigator as required properties; it stays open on a tap outside and
// closes with the answer.
DialogSurface {
    id: root

    required property string question
    required property LoginBloc loginBloc
    required property AppNavigator navigator

    objectName: "testConfirmDialog"
    dismissible: false
    radius: 10

    contentItem: ColumnLayout {
        spacing: 16
        Text {
            Layout.fillWidth: true
            text: root.question
            wrapMode: Text.Wrap
            font.pixelSize: Styles.extraLargeFontSize
        }
        RowLayout {
            PrimaryButton {
                objectName: "confirmYes"
                text: "Yes"
                pressAction: () => root.close("yes")
            }
            CancelButton {
                objectName: "confirmNo"
                text: "No"
                pressAction: () => root.navigator.pop("no")
            }
        }
    }
}
