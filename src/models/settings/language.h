#pragma once

#include <QList>
#include <QString>

namespace qv {

/// An interface language: its code and its English name (a translation key).
struct Language
{
    QString code;
    QString name;

    /// The name as shown: translated.
    QString displayName() const;

    bool operator==(const Language &other) const = default;
};

/// The interface languages in the order the settings offer them: en, uk, bg, ru, pl.
const QList<Language> &supportedLanguages();

/// The language with this code, or English for an unknown code.
Language languageForCode(const QString &code);

} // namespace qv
