import QtQuick
import Telvano.Ui

// The large logo of the splash and sign-in pages, 210 wide.
SvgPicture {
    objectName: "quorvaLogo"
    source: "assets/images/logo/logo_big.svg"
    fit: SvgPicture.Contain
    implicitWidth: 210
    implicitHeight: 60
}
