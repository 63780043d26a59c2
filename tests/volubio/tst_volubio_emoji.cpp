// The emoji picker: the table read from the Unicode and CLDR data, the font check, search,
// recent emojis, skin tones, and the panel inserting into a chat input.
#include "volubio/emoji/emoji_model.h"
#include "volubio/emoji/emoji_table.h"
#include "volubio/emoji/emoji_text.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>

using qv::EmojiModel;
namespace data = qv::emoji_data;

class TestVolubioEmoji : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("qv-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_volubio_emoji"));
    }

    void init() { QSettings().remove(QStringLiteral("emoji/recent")); }

    // First, before anything else builds it: the table worked out on a worker thread (as the
    // chat's input asks for it) is the one the shaping on this thread gives, row for row.
    void tableWorkedOutInTheBackground()
    {
        qv::EmojiText::prepareTable();
        qv::EmojiText::prepareTable(); // a second call starts nothing
        QVERIFY(QThreadPool::globalInstance()->waitForDone(120000));
        const auto &drawable = EmojiModel::drawableRows();
        QVERIFY(int(drawable.size()) > data::rowCount - 20);
        for (int i = 0; i < 300; ++i) {
            const bool listed = std::find(drawable.begin(), drawable.end(), i) != drawable.end();
            QCOMPARE(listed, EmojiModel::canDraw(QString::fromUtf8(data::rows[i].emoji)));
        }
    }

    void tableStartsWithTheGrinningFaces()
    {
        const QStringList names { "Grinning Face", "Grinning Face With Big Eyes",
            "Grinning Face With Smiling Eyes", "Beaming Face With Smiling Eyes", "Grinning Squinting Face",
            "Grinning Face With Sweat", "Rolling on the Floor Laughing", "Face With Tears of Joy",
            "Slightly Smiling Face", "Upside-Down Face" };
        const QStringList emojis { "😀", "😃", "😄", "😁", "😆", "😅", "🤣", "😂", "🙂", "🙃" };
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(QString::fromUtf8(data::rows[i].emoji), emojis[i]);
            QCOMPARE(QString::fromUtf8(data::rows[i].name), names[i]);
            QVERIFY(data::rows[i].tones[0] == nullptr);
        }
    }

    void sevenCategoriesInOrderWithoutFlags()
    {
        int previous = 0;
        QSet<int> seen;
        for (int i = 0; i < data::rowCount; ++i) {
            const auto &row = data::rows[i];
            QVERIFY(row.category >= previous); // categories come in their tab order
            previous = row.category;
            seen.insert(row.category);
            const QString emoji = QString::fromUtf8(row.emoji);
            for (char32_t cp : emoji.toUcs4())
                QVERIFY2(!(cp >= 0x1F1E6 && cp <= 0x1F1FF), "no flag emoji"); // regional indicators
            QVERIFY(!QString::fromUtf8(row.name).isEmpty());
        }
        QCOMPARE(seen.size(), 7);
        QVERIFY(data::rowCount > 1300);
        // Travel comes before activities: the car is in an earlier tab than the football.
        auto categoryOf = [](const QString &emoji) {
            for (int i = 0; i < data::rowCount; ++i) {
                if (QString::fromUtf8(data::rows[i].emoji) == emoji)
                    return data::rows[i].category;
            }
            return -1;
        };
        QCOMPARE(categoryOf(QStringLiteral("🚗")), int(qv::EmojiCategory::travelPlaces));
        QCOMPARE(categoryOf(QStringLiteral("⚽")), int(qv::EmojiCategory::activities));
        QCOMPARE(categoryOf(QStringLiteral("🐶")), int(qv::EmojiCategory::animalsNature));
        QCOMPARE(categoryOf(QStringLiteral("👋")), int(qv::EmojiCategory::smileysPeople));
    }

    void fontCheckHidesWhatCannotBeDrawn()
    {
        QVERIFY(EmojiModel::canDraw(QStringLiteral("😀")));
        QVERIFY(EmojiModel::canDraw(QStringLiteral("👋🏽")));
        QVERIFY(EmojiModel::canDraw(QStringLiteral("👨‍👩‍👧")));
        // A joined pair the font has no picture for comes out as two pictures.
        QVERIFY(!EmojiModel::canDraw(QStringLiteral("😀\u200d🍕")));
        QVERIFY(!EmojiModel::canDraw(QString(QChar(0xFFFF))));
        const auto &drawable = EmojiModel::drawableRows();
        QStringList hidden;
        for (int i = 0; i < data::rowCount; ++i) {
            if (std::find(drawable.begin(), drawable.end(), i) == drawable.end())
                hidden.append(QString::fromUtf8(data::rows[i].name));
        }
        QVERIFY2(hidden.size() < 20, qPrintable(hidden.mid(0, 60).join(u", ")));
        QVERIFY(int(drawable.size()) <= EmojiModel::tableSize());
    }

    void searchFindsByEnglishNames()
    {
        EmojiModel model;
        model.setSearchText(QStringLiteral("grinning"));
        QVERIFY(model.rowCount() >= 5);
        // The grinning faces come first, in the table's order; other hits carry the word among
        // their search keywords.
        const QStringList first { "Grinning Face", "Grinning Face With Big Eyes",
            "Grinning Face With Smiling Eyes" };
        for (int i = 0; i < first.size(); ++i)
            QCOMPARE(model.data(model.index(i), EmojiModel::NameRole).toString(), first[i]);
        model.setSearchText(QStringLiteral("cat face"));
        QVERIFY(model.rowCount() >= 1);
        model.setSearchText(QStringLiteral("zzqqxx"));
        QCOMPARE(model.rowCount(), 0);
    }

    // A search typed key by key (and erased again) shows after each key exactly the rows a
    // model made for that text shows; a key that changes a few rows moves only those rows,
    // without resetting the grid. The item-model tester checks every signal on the way.
    void searchKeyByKeyUpdatesTheRows()
    {
        EmojiModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setCategory(0);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        const auto names = [](const EmojiModel &m) {
            QStringList result;
            for (int i = 0; i < m.rowCount(); ++i)
                result << m.data(m.index(i), EmojiModel::NameRole).toString();
            return result;
        };
        QStringList typed;
        const QString phrase = QStringLiteral("smiling face");
        for (qsizetype i = 1; i <= phrase.size(); ++i)
            typed << phrase.left(i);
        for (qsizetype i = phrase.size() - 1; i >= 0; --i)
            typed << phrase.left(i);
        for (const QString &text : typed) {
            model.setSearchText(text);
            EmojiModel fresh;
            fresh.setCategory(0);
            fresh.setSearchText(text);
            QCOMPARE(names(model), names(fresh));
            QCOMPARE(model.property("count").toInt(), fresh.rowCount());
        }
        // "smiling face" narrows "smiling fac" by nothing, and "smiling" to "smiling " the same:
        // the later keys of the phrase are row moves, not resets.
        QVERIFY2(resets.size() < typed.size() / 2, qPrintable(QString::number(resets.size())));
        QVERIFY(removed.size() > 0);
        resets.clear();
        model.setSearchText(QStringLiteral("smiling face with"));
        model.setSearchText(QStringLiteral("smiling face with h"));
        QCOMPARE(resets.size(), 0);
        // Back to the recent tab and out of it: a reset each way, the rows right.
        model.setSearchText(QString());
        model.setCategory(EmojiModel::recentCategory);
        QCOMPARE(model.rowCount(), 0);
        model.setSearchText(QStringLiteral("cat"));
        EmojiModel fresh;
        fresh.setSearchText(QStringLiteral("cat"));
        QCOMPARE(names(model), names(fresh));
    }

    void recentTabFirstAndEmptyUntilChosen()
    {
        EmojiModel model;
        QCOMPARE(model.category(), EmojiModel::recentCategory);
        QCOMPARE(model.rowCount(), 0);
        model.addRecent(QStringLiteral("😀"));
        model.addRecent(QStringLiteral("🐶"));
        model.addRecent(QStringLiteral("😀"));
        QCOMPARE(model.recent(), QStringList({ "😀", "🐶" }));
        QCOMPARE(model.rowCount(), 2);
        // Kept for the next panel.
        EmojiModel later;
        QCOMPARE(later.recent(), QStringList({ "😀", "🐶" }));
    }

    void recentKeepsTheNewestFifty()
    {
        EmojiModel model;
        model.setCategory(0);
        for (int i = 0; i < 60; ++i)
            model.addRecent(model.data(model.index(i), EmojiModel::EmojiRole).toString());
        QCOMPARE(model.recent().size(), EmojiModel::maxRecent);
        QCOMPARE(model.recent().first(), model.data(model.index(59), EmojiModel::EmojiRole).toString());
        QVERIFY(!model.recent().contains(model.data(model.index(0), EmojiModel::EmojiRole).toString()));
    }

    void skinTonesOfferFiveVariants()
    {
        EmojiModel model;
        model.setSearchText(QStringLiteral("waving hand"));
        QVERIFY(model.rowCount() >= 1);
        QCOMPARE(model.data(model.index(0), EmojiModel::HasSkinToneRole).toBool(), true);
        const QStringList tones = model.tonesOf(0);
        QCOMPARE(tones, QStringList({ "👋", "👋🏻", "👋🏼", "👋🏽", "👋🏾", "👋🏿" }));
        model.setSkinTone(3);
        QCOMPARE(model.data(model.index(0), EmojiModel::EmojiRole).toString(), QStringLiteral("👋🏽"));
        model.setSearchText(QStringLiteral("grinning face"));
        QCOMPARE(model.data(model.index(0), EmojiModel::EmojiRole).toString(), QStringLiteral("😀"));
        QVERIFY(model.tonesOf(0).isEmpty());
    }

    void backspaceRemovesWholeEmoji_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("start");
        QTest::newRow("letter") << "ab" << 2 << 1;
        QTest::newRow("emoji") << "a😀" << 3 << 1;
        QTest::newRow("skin tone") << "a👋🏽" << 5 << 1;
        QTest::newRow("family") << "x👨‍👩‍👧" << 9 << 1;
        QTest::newRow("start") << "ab" << 0 << 0;
        QTest::newRow("past the end") << "ab" << 9 << 1;
    }

    void backspaceRemovesWholeEmoji()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(int, start);
        QCOMPARE(qv::EmojiText::previousCharacterStart(text, position), start);
    }

    // The panel inserts at the cursor of the chat's input, remembers the emoji and deletes
    // whole emojis with its backspace button.
    void panelInsertsIntoTheInput()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Telvano.Volubio\n"
                          "Item { width: 400; height: 400\n"
                          "  property alias input: field\n property alias picker: panel\n"
                          "  TextArea { id: field; text: 'Hi there' }\n"
                          "  EmojiPicker { id: panel; input: field; width: 400; y: 100 } }",
            QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *input = root->property("input").value<QQuickItem *>();
        auto *picker = root->property("picker").value<QQuickItem *>();
        QVERIFY(input && picker);
        QCOMPARE(picker->height(), 256.0);
        auto *noRecents = picker->findChild<QQuickItem *>(QStringLiteral("noRecents"));
        QVERIFY(noRecents && noRecents->isVisible());

        input->setProperty("cursorPosition", 2);
        QMetaObject::invokeMethod(picker, "choose", Q_ARG(QString, QStringLiteral("👋🏽")));
        QCOMPARE(input->property("text").toString(), QStringLiteral("Hi👋🏽 there"));
        QCOMPARE(input->property("cursorPosition").toInt(), 6);
        QVERIFY(!noRecents->isVisible());
        QMetaObject::invokeMethod(picker, "backspace");
        QCOMPARE(input->property("text").toString(), QStringLiteral("Hi there"));
    }
};

QTEST_MAIN(TestVolubioEmoji)
#include "tst_volubio_emoji.moc"
