/*
 * Keeps one JSON translator for the process and carries a language change to Qt and to the
 * registered QML engines. English is loaded at construction; an engine joins through create() or
 * addEngine(), which also installs the translator once an application object exists. setLanguage()
 * reloads the catalogues, sets the default locale, retranslates the engines and only then signals
 * the change.
 */
#include "ui/translation/app_translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QQmlEngine>

namespace qv {

Translations::Translations(QObject *parent)
    : QObject(parent)
{
    m_translator.loadLanguage(QStringLiteral("en"));
}

Translations &Translations::instance()
{
    static Translations translations;
    return translations;
}

Translations *Translations::create(QQmlEngine *engine, QJSEngine *)
{
    Translations *translations = &instance();
    // The object is a function-local static, so the engine must not take ownership and delete it.
    QJSEngine::setObjectOwnership(translations, QJSEngine::CppOwnership);
    translations->addEngine(engine);
    return translations;
}

void Translations::addEngine(QQmlEngine *engine)
{
    if (!engine)
        return;
    // A QPointer turns null when its engine is destroyed; such entries are dropped here and in
    // setLanguage(), which calls through each pointer unchecked.
    m_engines.removeAll(nullptr);
    if (!m_engines.contains(engine))
        m_engines.append(engine);
    engine->setUiLanguage(m_translator.language());
    if (!m_installed && QCoreApplication::instance())
        m_installed = QCoreApplication::installTranslator(&m_translator);
}

void Translations::setLanguage(const QString &language)
{
    const QString before = m_translator.language();
    // Qt does not look for duplicates when installing, so without this removal the translator
    // would be listed twice after the install below.
    if (m_installed)
        QCoreApplication::removeTranslator(&m_translator);
    m_translator.loadLanguage(language);
    if (QCoreApplication::instance())
        m_installed = QCoreApplication::installTranslator(&m_translator);
    // Dates, month and weekday names follow the program's language, not the system's.
    QLocale::setDefault(QLocale(m_translator.language()));
    m_engines.removeAll(nullptr);
    for (const auto &engine : std::as_const(m_engines)) {
        engine->setUiLanguage(m_translator.language());
        engine->retranslate();
    }
    // Compares the languages in force, not the one asked for: going from "en" to an unsupported
    // "de" stays at "en" and sends no signal.
    if (before != m_translator.language())
        Q_EMIT languageChanged();
}

QString Translations::format(const QString &text, const QVariantMap &arguments) const
{
    return formatNamed(text, arguments);
}

QString Translations::translate(const QString &text) const
{
    return m_translator.lookup(text);
}

} // namespace qv
