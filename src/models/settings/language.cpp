/*
 * Keeps one fixed table of interface languages and answers lookups from it. The table stores
 * untranslated keys, and displayName() looks the text up on each call, so it follows the
 * translators installed at that moment.
 */
#include "models/settings/language.h"

#include <QCoreApplication>

namespace qv {

QString Language::displayName() const
{
    return QCoreApplication::translate("qv", name.toUtf8().constData());
}

const QList<Language> &supportedLanguages()
{
    // The names are translation keys; the marks let the catalogue tools find them.
    static const QList<Language> languages {
        { QStringLiteral("en"), QStringLiteral(QT_TRANSLATE_NOOP("qv", "English")) },
        { QStringLiteral("uk"), QStringLiteral(QT_TRANSLATE_NOOP("qv", "Ukrainian")) },
        { QStringLiteral("bg"), QStringLiteral(QT_TRANSLATE_NOOP("qv", "Bulgarian")) },
        { QStringLiteral("ru"), QStringLiteral(QT_TRANSLATE_NOOP("qv", "Russian")) },
        { QStringLiteral("pl"), QStringLiteral(QT_TRANSLATE_NOOP("qv", "Polish")) },
    };
    return languages;
}

Language languageForCode(const QString &code)
{
    // The match is exact and case-sensitive: "uk" finds Ukrainian, "UK" finds nothing.
    for (const auto &language : supportedLanguages()) {
        if (language.code == code)
            return language;
    }
    // English must stay the first row, because this fallback goes by position.
    return supportedLanguages().first();
}

} // namespace qv
