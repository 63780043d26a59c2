PowerDialerButton {
    glyph: "\ue034" // pause
    iconSize: 18
    toolTip: qsTr("Pause power dialer")
}
