import QtQuick
import Telvano.Ui

// The place at the bottom of a page (or of the window) where snack bars show. A new snack
// bar always replaces the one on screen; nothing is queued. SnackBars.alert/info find the
// nearest host by its object name.
Item {
    id: root

    objectName: "qvSnackBarHost"
    readonly property Item current: root.shown
    property Item shown: null

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    height: root.shown ? root.shown.height : 0
    z: 1000

    Component {
        id: barComponent
        SnackBar {}
    }

    function hide() {
        if (root.shown) {
            const bar = root.shown;
            root.shown = null;
            bar.parent = null;
            bar.destroy();
        }
    }

    function present(properties) {
        root.hide();
        const bar = barComponent.createObject(root, properties);
        bar.width = Qt.binding(() => root.width);
        bar.closed.connect(() => {
            if (root.shown === bar)
                root.hide();
        });
        root.shown = bar;
        return bar;
    }

    // Error: 20 s, or until dismissed when options.autoHide is false.
    function showAlert(message, options) {
        const o = options || {};
        const autoHide = o.autoHide === undefined ? true : !!o.autoHide;
        const hasAction = typeof o.actionHandler === "function";
        return root.present({
            message: message,
            link: o.link || "",
            linkText: o.linkText || "",
            background: AppColors.alertBackground,
            textColor: "white",
            actionText: hasAction ? (o.actionText || "") : "",
            actionHandler: hasAction ? o.actionHandler : null,
            dismissAction: true,
            showCloseIcon: !!o.showCloseIcon,
            seconds: autoHide ? root.alertSeconds : root.persistentSeconds,
            persistent: !autoHide
        });
    }

    // Success: 4 s, no link, no button.
    function showInfo(message) {
        return root.present({
            message: message,
            background: AppColors.lightGreen,
            textColor: AppColors.nearBlack,
            dismissAction: false,
            showCloseIcon: false,
            seconds: root.infoSeconds,
            persistent: false
        });
    }

    function showType(type, message) {
        return type === SnackBarType.Info ? root.showInfo(message) : root.showAlert(message, {});
    }

    readonly property int alertSeconds: 20
    readonly property int infoSeconds: 4
    readonly property int persistentSeconds: 31536000
}
