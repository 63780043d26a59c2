/*
 * Cleans text entered in the number field, recognises a full international number and finds the
 * key that an edit added. The functions keep no state besides their compiled patterns, so the
 * caller passes in the previous text.
 */
#include "bloc/dialer/dialer_input.h"

#include "app/app_logs.h"

#include <QRegularExpression>

namespace qv::DialerInput {

DialerTypedText filterTyped(const QString &oldText, const QString &newText, int caretFromEnd)
{
    if (newText.isEmpty())
        return DialerTypedText {};
    if (newText == oldText)
        return DialerTypedText { newText, caretFromEnd };
    try {
        static const QRegularExpression brackets(QStringLiteral("[()]"));
        static const QRegularExpression blanks(QStringLiteral("\\s"));
        static const QRegularExpression notPlusNumber(QStringLiteral("[^+\\d]"));
        // Kept from the original rule, whose character class lets "?" and "$" through too.
        static const QRegularExpression notStarNumber(QStringLiteral("[^(\\d*\\*)?\\+?\\d*$]"));
        static const QRegularExpression notLogin(QStringLiteral("[^_a-zA-Z0-9]"));
        QString text = newText;
        // Brackets and blanks go before the first character is examined, so "(+1) 202" is treated
        // as a plus number and becomes "+1202".
        text.remove(brackets);
        text.remove(blanks);
        text = text.trimmed();
        if (text.startsWith(u'+'))
            text.remove(notPlusNumber);
        else if (text.contains(u'*'))
            text.remove(notStarNumber);
        else
            text.remove(notLogin);
        // Removed characters can leave the text shorter than the caret's distance, so it is
        // clamped: 9 from the end of "+1202" becomes 5.
        return DialerTypedText { text, qBound(0, caretFromEnd, int(text.size())) };
    } catch (...) {
        log.e("DialerView", QStringLiteral("NumTextField:TextInputFormatter"),
            LogError::withStack(std::current_exception()));
        return DialerTypedText { oldText, 0 };
    }
}

bool isFullNumber(const QString &text)
{
    static const QRegularExpression full(QStringLiteral("(^\\+[1-9]\\d{1,14}$)"));
    return full.match(text).hasMatch();
}

QString typedTone(const QString &oldText, const QString &newText)
{
    // From "12", "123" yields "3"; "132" (inserted in the middle) and "1234" (two added) yield
    // nothing.
    if (newText.size() != oldText.size() + 1 || !newText.startsWith(oldText))
        return {};
    const QChar typed = newText.back();
    // isDigit() also accepts digits of other scripts; the limit of 128 leaves 0 to 9.
    if (typed.isDigit() && typed.unicode() < 128)
        return QString(typed);
    if (typed == u'*' || typed == u'#')
        return QString(typed);
    return {};
}

} // namespace qv::DialerInput
