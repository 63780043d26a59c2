/*
 * Builds text tables from JSON files and answers Qt's translation calls from them. loadLanguage()
 * fills two tables through readLanguage() and readCatalogue(): one for the chosen language and one
 * for English as the fallback. translate() searches them in that order, and lookup() does the same
 * for a text held in a QString. formatNamed() stands apart and fills the placeholders of a
 * finished text.
 */
#include "ui/translation/json_translator.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

namespace qv {

JsonTranslator::JsonTranslator(QObject *parent)
    : QTranslator(parent)
{ }

QStringList JsonTranslator::supportedLanguages()
{
    return { QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("uk"), QStringLiteral("bg"),
        QStringLiteral("pl") };
}

QHash<QString, QString> JsonTranslator::readCatalogue(const QString &path)
{
    QHash<QString, QString> catalogue;
    QFile file(path);
    // A file that cannot be opened gives an empty table silently; one that opens but does not hold
    // a JSON object is also reported in the log.
    if (!file.open(QIODevice::ReadOnly))
        return catalogue;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning("JsonTranslator: %s is not a JSON object of texts", qPrintable(path));
        return catalogue;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Empty and non-string values are left out, so the key is missing from this table and
        // translate() goes on to the English one instead of answering with an empty text.
        if (it.value().isString() && !it.value().toString().isEmpty())
            catalogue.insert(it.key(), it.value().toString());
    }
    return catalogue;
}

QHash<QString, QString> JsonTranslator::readLanguage(const QString &language, const QString &directory)
{
    // The shared catalogue first, then each feature's folder (sorted, so a text defined
    // twice resolves the same way on every run).
    QHash<QString, QString> catalogue
        = readCatalogue(directory + QLatin1Char('/') + language + QStringLiteral(".json"));
    const QString file = language + QStringLiteral(".json");
    const QStringList features = QDir(directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &feature : features) {
        const QString path = directory + QLatin1Char('/') + feature + QLatin1Char('/') + file;
        if (!QFile::exists(path))
            continue;
        const QHash<QString, QString> part = readCatalogue(path);
        // insert() replaces an earlier value: a key found in the shared file and in the folders
        // "a" and "b" ends with the text from "b".
        for (auto it = part.begin(); it != part.end(); ++it)
            catalogue.insert(it.key(), it.value());
    }
    return catalogue;
}

bool JsonTranslator::loadLanguage(const QString &language, const QString &directory)
{
    const bool supported = supportedLanguages().contains(language);
    // An unsupported "de" sets the language to "en" and returns false, but the English texts are
    // still loaded.
    m_language = supported ? language : QStringLiteral("en");
    m_fallback = readLanguage(QStringLiteral("en"), directory);
    // For English the main table stays empty, because the fallback already holds the same texts.
    m_catalogue
        = m_language == QLatin1String("en") ? QHash<QString, QString>() : readLanguage(m_language, directory);
    return supported;
}

QString JsonTranslator::translate(const char *, const char *sourceText, const char *, int) const
{
    if (!sourceText)
        return {};
    const QString key = QString::fromUtf8(sourceText);
    if (auto it = m_catalogue.constFind(key); it != m_catalogue.constEnd())
        return *it;
    if (auto it = m_fallback.constFind(key); it != m_fallback.constEnd())
        return *it;
    // A null string tells Qt that this translator has no answer, so it asks the next one and
    // finally shows the source text.
    return {};
}

QString JsonTranslator::lookup(const QString &text) const
{
    const QString translated = translate(nullptr, text.toUtf8().constData());
    return translated.isEmpty() ? text : translated;
}

QString formatNamed(QString text, const QVariantMap &arguments)
{
    // Each occurrence of a placeholder is replaced; an argument without a placeholder changes
    // nothing, and a placeholder without an argument stays as written.
    for (auto it = arguments.begin(); it != arguments.end(); ++it)
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value().toString());
    return text;
}

} // namespace qv
