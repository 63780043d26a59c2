/*
 * Styles a message at once or, when long, in two steps: escaped plain text now, the linked version
 * when the worker is done. The generation number ties a result to its text.
 */
#include "volubio/messages/styled_message_text.h"

#include "services/helpers/off_thread.h"
#include "volubio/messages/message_text.h"

#include <QFuture>

namespace qv {

void StyledMessageText::setText(const QString &text)
{
    if (text == m_text && !m_styled.isNull())
        return;
    m_text = text;
    // Short texts raise it too: if text 1 is long and text 2 short, the late result of 1 no longer
    // matches and is dropped.
    const quint64 generation = ++m_generation;
    Q_EMIT textChanged();
    if (text.size() <= longText) {
        show(MessageText::toStyledText(text), true);
        return;
    }
    show(text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")), false);
    // The continuation runs on this object's thread, and not at all once it is gone.
    startOffThread<QString>([text] {
        return MessageText::toStyledText(text);
    }).then(this, [this, generation](const QString &styled) {
        if (generation == m_generation)
            show(styled, true);
    });
}

void StyledMessageText::show(QString styled, bool linked)
{
    // Both are compared, as a text without links changes only its flag.
    if (styled == m_styled && linked == m_linked)
        return;
    m_styled = std::move(styled);
    m_linked = linked;
    Q_EMIT styledTextChanged();
}

} // namespace qv
