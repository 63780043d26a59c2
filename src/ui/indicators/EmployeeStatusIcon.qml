import QtQuick
import Telvano.Ui

// The badge of an employee's status type by its index: online (0), offline (1),
// speaking (2), do not disturb (3), anything later (uncertain) grey.
StatusIcon {
    id: root

    property int type: 1

    isAvatar: true
    kind: root.type === 2 ? "speaking" : root.type === 3 ? "employeeDnd" : "dot"
    isOnline: root.type === 0
    customColor: root.type >= 4 ? AppColors.grey : "transparent"
}
