PowerDialerButton {
    glyph: "\ue037" // play_arrow
    iconSize: 18
    toolTip: qsTr("Start power dialer")
}
