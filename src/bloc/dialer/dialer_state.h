#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

namespace qv {

/// The dial pad's state: the number typed so far ("" at first).
struct DialerState
{
    Q_GADGET
    QML_VALUE_TYPE(dialerState)
    Q_PROPERTY(QString phoneNumber MEMBER phoneNumber CONSTANT)

public:
    QString phoneNumber;

    bool operator==(const DialerState &) const = default;
};

/// The whole new text of the number field.
struct PhoneNumberChangedDialerEvent
{
    QString phoneNumber;
};

/// What the keyboard filter of the number field shows: the text and the caret's distance
/// from its end.
struct DialerTypedText
{
    Q_GADGET
    QML_VALUE_TYPE(dialerTypedText)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(int caretFromEnd MEMBER caretFromEnd CONSTANT)

public:
    QString text;
    int caretFromEnd = 0;

    bool operator==(const DialerTypedText &) const = default;
};

} // namespace qv
