#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace qv {

/// The languages offered for asking a client to share a phone number, and the text each
/// sends (sent as it stands, not translated).
class RequestPhoneNumberOptions
{
public:
    /// "English", "Ukrainian", "Bulgarian", "Russian", in this order.
    static const QStringList &options();
    /// The text of one option (exact name); throws std::invalid_argument
    /// "Unknown option: <name>" for any other name.
    static QString getMessage(const QString &option);
};

} // namespace qv
