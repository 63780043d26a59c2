#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief Text edits of the emoji panel: where the character before the cursor starts,
 * so backspace removes a whole emoji (joined sequences and skin tones included).
 */
class EmojiText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    /// The start of the user-perceived character that ends at `position` (0 at the start).
    Q_INVOKABLE static int previousCharacterStart(const QString &text, int position);
    /// Works out on a worker thread which emojis the colour font draws (about a second of
    /// text shaping), so that the panel opened later shows at once. Idempotent.
    Q_INVOKABLE static void prepareTable();
};

} // namespace qv
