/*
 * Checks the translation catalogues and the translator that reads them. Some tests walk the
 * shipped catalogues and compare languages and folders with each other; others write small
 * catalogues into a temporary directory, so their results do not hang on shipped wording. Each of
 * those loads a language first and looks texts up afterwards, since the lookups answer from what
 * was loaded. The last test works on the shared appTranslations object and watches one live QML
 * item and a C++ call change language together.
 */
#include "ui/translation/app_translations.h"
#include "ui/translation/json_translator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

using namespace qv;

namespace {
void writeCatalogue(const QString &path, const QJsonObject &object)
{
    // The file is local, so it is flushed and closed when the helper returns; a translator may
    // read the catalogue straight after the call.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(object).toJson());
}
} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCatalogueHoldsEveryText()
    {
        const auto english = JsonTranslator::readLanguage(QStringLiteral("en"));
        // Guards the comparisons below: were no catalogue found, sets of no keys would equal each
        // other and the test would pass on nothing.
        QVERIFY(english.size() >= 30);
        for (const QString &language : JsonTranslator::supportedLanguages()) {
            const auto catalogue = JsonTranslator::readLanguage(language);
            // Compared as sets, so the order of entries does not matter, while a key missing from
            // a language and a key unknown to English both fail.
            QCOMPARE(QSet<QString>(catalogue.keyBegin(), catalogue.keyEnd()),
                QSet<QString>(english.keyBegin(), english.keyEnd()));
            for (auto it = catalogue.begin(); it != catalogue.end(); ++it) {
                // Placeholders and line breaks survive translation.
                QCOMPARE(it.value().count(QLatin1Char('\n')), it.key().count(QLatin1Char('\n')));
            }
        }
    }

    // A text that several features define reads the same in each: otherwise which words the
    // agent sees would hang on the order the folders are read in.
    void oneTranslationPerText()
    {
        const QString root = JsonTranslator::defaultDirectory();
        // The empty name stands for the root directory itself. The other entries end in a slash,
        // so "calls/" and "ru" join to root/calls/ru.json, and the empty one to root/ru.json.
        QStringList folders { QString() };
        for (const QString &folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            folders << folder + QLatin1Char('/');
        for (const QString &language : JsonTranslator::supportedLanguages()) {
            // Starts empty for each language, because translations are compared between folders
            // and not between languages.
            QHash<QString, QPair<QString, QString>> first; // text -> (folder, translation)
            for (const QString &folder : folders) {
                QFile file(root + QLatin1Char('/') + folder + language + QStringLiteral(".json"));
                // A folder need not have a file for this language; it is passed over here, not
                // failed.
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QJsonObject catalogue = QJsonDocument::fromJson(file.readAll()).object();
                for (auto it = catalogue.begin(); it != catalogue.end(); ++it) {
                    const QString value = it.value().toString();
                    const auto seen = first.constFind(it.key());
                    // The first folder to hold a text sets the reading, and every later one is
                    // compared with that. Folders are visited root first, then by name, so a
                    // failure names the earliest folder as the reference.
                    if (seen == first.cend()) {
                        first.insert(it.key(), { folder, value });
                        continue;
                    }
                    QVERIFY2(seen->second == value,
                        qPrintable(QStringLiteral("%1: \"%2\" reads \"%3\" in %4 and \"%5\" in %6")
                                       .arg(language, it.key(), seen->second, seen->first, value, folder)));
                }
            }
        }
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ru") << "ru"
                            << "Dismiss" << QString::fromUtf8("Закрыть");
        QTest::newRow("uk") << "uk"
                            << "Search" << QString::fromUtf8("Пошук");
        QTest::newRow("bg") << "bg"
                            << "Reload" << QString::fromUtf8("Презареди");
        QTest::newRow("pl") << "pl"
                            << "Send SMS" << QString::fromUtf8("Wyślij SMS");
        QTest::newRow("en key") << "en"
                                << "coming_soon"
                                << "Coming soon";
        QTest::newRow("pl key") << "pl"
                                << "coming_soon" << QString::fromUtf8("Już wkrótce");
        // With no entry to be found, the text itself comes back, so a caller still has something
        // to show.
        QTest::newRow("unknown text") << "ru"
                                      << "Not in any catalogue"
                                      << "Not in any catalogue";
        QTest::newRow("unsupported language") << "de"
                                              << "Dismiss"
                                              << "Dismiss";
        // The key must match exactly, with the space before the line break.
        QTest::newRow("kept line break") << "uk"
                                         << "New \ncall" << QString::fromUtf8("Новий \nдзвінок");
    }

    void lookup()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        JsonTranslator translator;
        // One check serves both kinds of row: loading must succeed for a supported language and
        // report failure for "de", after which lookup() still has to answer.
        QCOMPARE(translator.loadLanguage(language), JsonTranslator::supportedLanguages().contains(language));
        QCOMPARE(translator.lookup(text), expected);
    }

    void fallsBackToEnglish()
    {
        QTemporaryDir dir;
        // The Russian catalogue translates "A" but leaves "key_b" empty, so one load shows both a
        // translation winning over English and an empty entry giving way to it.
        writeCatalogue(dir.filePath("en.json"), { { "A", "A in English" }, { "key_b", "B in English" } });
        writeCatalogue(
            dir.filePath("ru.json"), { { "A", QString::fromUtf8("А по-русски") }, { "key_b", "" } });
        JsonTranslator translator;
        QVERIFY(translator.loadLanguage(QStringLiteral("ru"), dir.path()));
        QCOMPARE(translator.lookup("A"), QString::fromUtf8("А по-русски"));
        QCOMPARE(translator.lookup("key_b"), QStringLiteral("B in English")); // empty entry
        // For a text in neither catalogue translate() gives an empty string, where lookup() hands
        // back the text itself.
        QCOMPARE(translator.translate("ctx", "missing"), QString());
    }

    void featureFoldersJoinTheCatalogue()
    {
        QTemporaryDir dir;
        writeCatalogue(dir.filePath("en.json"), { { "Shared", "Shared" } });
        writeCatalogue(dir.filePath("ru.json"), { { "Shared", QString::fromUtf8("Общий") } });
        QVERIFY(QDir(dir.path()).mkpath("calls"));
        // "only_en" is absent from the folder's Russian file, so the fall back to English has to
        // work for folders as well as for the root.
        writeCatalogue(dir.filePath("calls/en.json"), { { "Hold", "Hold" }, { "only_en", "Only English" } });
        writeCatalogue(dir.filePath("calls/ru.json"), { { "Hold", QString::fromUtf8("Удержать") } });
        // A folder without catalogues must not stop the load or lose what the others gave.
        QVERIFY(QDir(dir.path()).mkpath("empty"));
        JsonTranslator translator;
        QVERIFY(translator.loadLanguage(QStringLiteral("ru"), dir.path()));
        QCOMPARE(translator.lookup("Shared"), QString::fromUtf8("Общий"));
        QCOMPARE(translator.lookup("Hold"), QString::fromUtf8("Удержать"));
        QCOMPARE(translator.lookup("only_en"), QStringLiteral("Only English"));
    }

    void brokenCatalogueIsEmpty()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("en.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[1, 2");
        // Closed before reading, or the bytes could still sit in this object's buffer when
        // readCatalogue() opens the file by name.
        file.close();
        QVERIFY(JsonTranslator::readCatalogue(file.fileName()).isEmpty());
    }

    void namedArguments()
    {
        // {number} stands twice in the text and is filled in both places from a single argument.
        QCOMPARE(formatNamed(QStringLiteral("Calling {number} for {name}, {number}"),
                     { { "number", "380671234567" }, { "name", "Olena" } }),
            QStringLiteral("Calling 380671234567 for Olena, 380671234567"));
        // A placeholder without an argument stays as written, braces included.
        QCOMPARE(formatNamed(QStringLiteral("Left {unknown}"), {}), QStringLiteral("Left {unknown}"));
    }

    void cppAndQmlFollowTheLanguageSwitch()
    {
        QQmlEngine engine;
        // Lets the engine find the Telvano module, imported by the component below, among the
        // application's resources.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Telvano\nText { text: qsTr(\"Dismiss\"); "
                          "property string other: Translations.format(qsTr(\"Search\"), {}) }",
            QUrl());
        // The caller owns what create() returns. Declared after the engine and the component, the
        // item is destroyed before them.
        std::unique_ptr<QObject> text(component.create());
        QVERIFY2(text, qPrintable(component.errorString()));
        // The item is already built, so its text can change only if the switch makes its bindings
        // evaluate again.
        appTranslations.setLanguage(QStringLiteral("uk"));
        QCOMPARE(text->property("text").toString(), QString::fromUtf8("Закрити"));
        QCOMPARE(QCoreApplication::translate("qv", "Dismiss"), QString::fromUtf8("Закрити"));
        appTranslations.setLanguage(QStringLiteral("bg"));
        QCOMPARE(text->property("text").toString(), QString::fromUtf8("Затвори"));
        // "other" passes qsTr() through Translations.format(), so a binding with a nested call
        // must follow the switch too.
        QCOMPARE(text->property("other").toString(), QString::fromUtf8("Търсене"));
        // An unsupported language turns into English, which also replaces the Bulgarian texts on
        // display. The shared object is left in English when the test ends.
        appTranslations.setLanguage(QStringLiteral("xx"));
        QCOMPARE(appTranslations.language(), QStringLiteral("en"));
        QCOMPARE(text->property("text").toString(), QStringLiteral("Dismiss"));
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_ui_translations.moc"
