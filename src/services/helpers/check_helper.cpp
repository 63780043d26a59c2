/*
 * Classifies user-entered texts (names, phone numbers, e-mail addresses, URLs) by regular
 * expressions. Each check builds its pattern on the first call and keeps it for later ones.
 */
#include "services/helpers/check_helper.h"

#include "services/helpers/ecma_regex.h"

namespace qv {

namespace {

// The letters of names and free texts: Latin, Cyrillic with the Ukrainian and Russian
// extras, the Latin ranges U+00C0-U+017D and U+00E1-U+017E, accented Latin letters, j and
// the combining acute accent.
const QString letters
    = QStringLiteral("а-яА-Яa-zA-ZÀ-Žá-žіІїЇёЁґҐЄєáäâàæãåāçéëêèęėēíïìîįīj\u0301ñńóöôòõœøōúüûùū");

// Searches anywhere in the text; only ^ and $ in a pattern tie it to the ends.
bool matches(const QRegularExpression &pattern, const QString &text)
{
    return pattern.match(text).hasMatch();
}

} // namespace

bool checkIsName(const QString &text)
{
    static const QRegularExpression pattern
        = ecmaRegex(QStringLiteral("(.*)([") + letters + QStringLiteral("]{1,})(.*)"));
    return matches(pattern, text);
}

bool checkNumberIsSip(const QString &text)
{
    static const QRegularExpression pattern = ecmaRegex(QStringLiteral("^[a-zA-Z]+"));
    return matches(pattern, text);
}

bool checkIsEmail(const QString &text)
{
    static const QRegularExpression pattern
        = ecmaRegex(QStringLiteral(R"(^[a-zA-Z0-9.a-zA-Z0-9!#$%&'*+-/=?^_`{|}~]+@[a-zA-Z0-9]+\.[a-zA-Z]+)"));
    return matches(pattern, text);
}

// An empty text passes, since the class may repeat zero times.
bool checkStringIsValid(const QString &text)
{
    static const QRegularExpression pattern
        = ecmaRegex(QStringLiteral("^[") + letters + QStringLiteral(R"(\d\s().:_'ʼ`/-]*$)"));
    return matches(pattern, text);
}

// At least two characters must follow the optional "+": "5" fails and "55" passes.
bool checkNumberIsValid(const QString &text)
{
    static const QRegularExpression pattern = ecmaRegex(QStringLiteral(R"((^[\+]?[0-9\-()\s]+\d{1,16}$))"));
    return matches(pattern, text);
}

bool checkNumberIsFull(const QString &text)
{
    static const QRegularExpression pattern = ecmaRegex(QStringLiteral(R"((^\+[1-9]\d{1,14}$))"));
    return matches(pattern, text);
}

// The host needs a dot and a last label of letters, so "localhost" and numeric addresses fail. A
// query is accepted only after a slash.
bool isValidUrl(const QString &text)
{
    static const QRegularExpression pattern = ecmaRegex(
        QStringLiteral(R"(^(https?:\/\/)?([a-zA-Z0-9-]+\.)+[a-zA-Z]{2,6}(:[0-9]{1,5})?(\/.*)?$)"));
    return matches(pattern, text);
}

// The ending is tested on the whole text, so a query after ".gif" makes this false.
bool isGifUrl(const QString &text)
{
    return isValidUrl(text) && text.toLower().endsWith(QStringLiteral(".gif"));
}

} // namespace qv
