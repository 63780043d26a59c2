import QtQuick

// A thin ring around a glyph: the share done when `progress` is 0..1, a spinning arc when
// it is unknown (below 0).
Canvas {
    id: root

    property real progress: -1
    property color color: "white"
    property real lineWidth: 2.5
    readonly property bool spinning: root.progress < 0

    onProgressChanged: root.requestPaint()
    onPaint: {
        const ctx = root.getContext("2d");
        ctx.reset();
        ctx.strokeStyle = root.color;
        ctx.lineWidth = root.lineWidth;
        ctx.lineCap = "round";
        const r = Math.min(width, height) / 2 - root.lineWidth;
        const share = root.spinning ? 0.25 : Math.max(0.02, Math.min(1, root.progress));
        ctx.beginPath();
        ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + share * 2 * Math.PI, false);
        ctx.stroke();
    }

    RotationAnimator on rotation {
        running: root.spinning && root.visible
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
    }
}
