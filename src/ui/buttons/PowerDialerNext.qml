PowerDialerButton {
    glyph: "\ue044" // skip_next
    iconSize: 21
    toolTip: qsTr("Next call")
}
