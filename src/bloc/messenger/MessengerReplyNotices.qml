import QtQuick
import Telvano.Ui
import Telvano.Messenger

// Tells the agent that the service did not take a reply of theirs whose chat is no longer in
// front: on the page in front, whichever it is (the chat that is open says so itself). The
// reply waits in its dialogue's chat, marked "Not sent" with "Resend".
Item {
    id: root

    required property MessengerBloc messengerBloc

    Connections {
        target: root.messengerBloc
        function onReplyNotSent(dialogId: string, dialogName: string) {
            const text = dialogName.length > 0 ? Translations.format(qsTr("Your reply to {name} was not sent. Open the dialogue to send it again."), {
                "name": dialogName
            }) : qsTr("Your reply was not sent. Open the dialogue to send it again.");
            SnackBars.alert(SnackBars.frontHost(root), text, {});
        }
    }
}
