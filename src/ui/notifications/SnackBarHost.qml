import QtQuick
import Telvano.Ui

// The place at the bottom of a page (or of the window) where snack bars show. A new snack
// bar always replaces the one on screen; nothing is queued. SnackBars.alert/info find the
// nearest host by its object name. Whatever host shows it, a snack bar never covers the band
// the window keeps clear (a live call's action bar): the host then stands on top of it.
Item {
    id: root

    objectName: "qvSnackBarHost"
    readonly property Item current: root.shown
    property Item shown: null

    readonly property Item keepClear: {
        const window = root.Window.window as ThemedWindow;
        return window ? window.snackBarKeepClear : null;
    }
    // How far the band reaches up into this host's place at the bottom of its parent.
    readonly property real clearance: {
        const band = root.keepClear;
        const area = root.parent;
        if (!band || !band.visible || !area || band.height <= 0)
            return 0;
        // Read for the binding: the band and the area moving or growing.
        void (band.y + band.height + area.height + root.Window.height);
        const bandTop = band.mapToItem(null, 0, 0).y;
        const areaBottom = area.mapToItem(null, 0, area.height).y;
        return Math.max(0, Math.min(area.height, areaBottom - bandTop));
    }

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: root.clearance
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

    // Error: 20 s, or until dismissed when options.autoHide is false. With options.copyText the
    // action copies that text (an address to open by hand).
    function showAlert(message, options) {
        const o = options || {};
        const autoHide = o.autoHide === undefined ? true : !!o.autoHide;
        const copyText = typeof o.copyText === "string" ? o.copyText : "";
        const hasAction = typeof o.actionHandler === "function" || copyText.length > 0;
        return root.present({
            message: message,
            link: o.link || "",
            linkText: o.linkText || "",
            background: AppColors.alertBackground,
            textColor: "white",
            actionText: copyText.length > 0 ? qsTr("Copy") : hasAction ? (o.actionText || "") : "",
            actionHandler: copyText.length > 0 ? () => Links.copyToClipboard(copyText) : hasAction ? o.actionHandler : null,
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
