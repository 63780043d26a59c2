import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Telvano.Ui

BusyIndicator {
    running: true
    Material.accent: AppColors.green
}
