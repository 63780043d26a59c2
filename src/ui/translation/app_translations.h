#pragma once

#include "ui/translation/json_translator.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qv {

/**
 * @brief The interface language of the program: installs the JSON translator and
 * switches the language at run time (every QML engine that uses this singleton is
 * retranslated, so `qsTr` bindings update at once).
 *
 * One instance per process (`appTranslations`); QML reaches it as `Translations`.
 */
class Translations : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QStringList supportedLanguages READ supportedLanguages CONSTANT)

public:
    static Translations &instance();
    static Translations *create(QQmlEngine *engine, QJSEngine *);

    QString language() const { return m_translator.language(); }
    /// Unsupported languages fall back to English. The language also becomes the default
    /// locale (dates, month and weekday names) and the QML engines' UI language.
    void setLanguage(const QString &language);
    QStringList supportedLanguages() const { return JsonTranslator::supportedLanguages(); }

    /// Retranslates `engine` whenever the language changes.
    void addEngine(QQmlEngine *engine);

    /// "{name}" placeholders of an already translated text filled from `arguments`.
    Q_INVOKABLE QString format(const QString &text, const QVariantMap &arguments) const;
    /// The translation of a text held in a variable (a translation key, a label).
    Q_INVOKABLE QString translate(const QString &text) const;

Q_SIGNALS:
    void languageChanged();

private:
    explicit Translations(QObject *parent = nullptr);

    JsonTranslator m_translator;
    bool m_installed = false;
    QList<QPointer<QQmlEngine>> m_engines;
};

inline Translations &appTranslations = Translations::instance();

} // namespace qv
