#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace qv {

/// The arguments of the contact-book sheets that transfer a dialogue or add a number to
/// an existing client.
struct ModalBottomSheet
{
    QString phone; ///< the client's number
    QPointer<QObject> bloc; ///< the controller that opened the sheet; nothing is called on it here
    std::optional<QString> dialogId; ///< the dialogue to transfer; none when adding a number
};

} // namespace qv
