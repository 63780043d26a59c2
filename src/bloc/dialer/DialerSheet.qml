import QtQuick
import Telvano.Ui
import Telvano.Voip
import Telvano.Dialer

// The dial pad over the call page (and over its transfer and new-call sheets): the same pad
// as the main page's, on the same controller, in its sheet form with the "Dialer" header and
// a close button. What is typed here is on the main page's pad afterwards, and the other way
// round; keys and typed digits go to the talking call as tones.
SheetSurface {
    id: root

    objectName: "dialerSheet"

    required property DialerBloc dialerBloc
    required property VoIPBloc voipBloc

    implicitWidth: Styles.displayWidth
    topPadding: 12

    contentItem: DialerView {
        dialerBloc: root.dialerBloc
        voipBloc: root.voipBloc
        isSheet: true
        onCloseRequested: root.close(undefined)
    }
}
