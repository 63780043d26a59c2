#pragma once

#include <QHash>
#include <QString>
#include <QTranslator>

namespace qv {

/**
 * @brief A translator over the JSON catalogues "assets/translations/<lang>.json" and
 * "assets/translations/<feature>/<lang>.json", each one object from the English text to its
 * translation; a language's catalogue is the union of its files.
 *
 * Texts are looked up by their English text alone (the context is not used), first in the
 * chosen language and then in the English catalogue (which also turns translation keys
 * such as "coming_soon" into English sentences). A text found in neither is left to Qt,
 * which shows it unchanged.
 */
class JsonTranslator : public QTranslator
{
    Q_OBJECT
public:
    explicit JsonTranslator(QObject *parent = nullptr);

    /// Loads the catalogues of `language` (one of supportedLanguages()) and of English.
    /// False when the language has no catalogue; English alone is then in force.
    bool loadLanguage(const QString &language, const QString &directory = defaultDirectory());

    QString language() const { return m_language; }
    bool isEmpty() const override { return m_catalogue.isEmpty() && m_fallback.isEmpty(); }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
        int n = -1) const override;
    /// The translation of `text`, or `text` itself.
    QString lookup(const QString &text) const;

    static QString defaultDirectory() { return QStringLiteral(":/assets/translations"); }
    static QStringList supportedLanguages();
    /// Reads one catalogue; empty when the file is missing or is not one JSON object of texts.
    static QHash<QString, QString> readCatalogue(const QString &path);
    /// The whole catalogue of `language`: its shared file and every feature folder's file.
    static QHash<QString, QString> readLanguage(
        const QString &language, const QString &directory = defaultDirectory());

private:
    QString m_language;
    QHash<QString, QString> m_catalogue;
    QHash<QString, QString> m_fallback;
};

/// Replaces every "{name}" in `text` with the value of `name` in `arguments`.
QString formatNamed(QString text, const QVariantMap &arguments);

} // namespace qv
