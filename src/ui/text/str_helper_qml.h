#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief QML face of StrHelper: `StrHelper.getInitials(name)`, `StrHelper.ellipsis(max, text)`.
 *
 * Each call goes to the one implementation the records and controllers use, so a view never
 * shows another form of a name than the rest of the program.
 */
class StrHelperQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StrHelper)
    QML_SINGLETON
public:
    using QObject::QObject;

    /// Up to two initials of `text` for an avatar ("" when there are none).
    Q_INVOKABLE QString getInitials(const QString &text) const;
    /// `text` cut to `maxLength` characters followed by "..." when it is longer.
    Q_INVOKABLE QString ellipsis(int maxLength, const QString &text) const;
};

} // namespace qv
