// The dialogue list's answer at its extremes, from the local service: a million elements that
// cannot be read are skipped with one warning that counts them, and however long the list,
// only the newest dialogues up to the bound are read.

#include "app/app_debug.h"
#include "app/app_logs.h"
#include "data_providers/api_data_providers/messenger_api_data_provider.h"
#include "support/console_capture.h"
#include "support/domain_api_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

Json dialogue(int number)
{
    return Json { { "id", "d-" + std::to_string(number) }, { "external_chat_id", "x" }, { "userName", "" },
        { "integrationName", "viber" }, { "googleClientId", "" }, { "fio", "" }, { "phone", "" },
        { "unreadCount", 1 } };
}

} // namespace

class TestDialogueListBounds : public QObject
{
    Q_OBJECT

    LocalServiceFixture m_service;
    QTemporaryDir m_home;
    ConsoleCapture m_console;
    qsizetype m_mark = 0;

    /// The console lines written since the test function began.
    QStringList newLines()
    {
        qv::log.flush();
        return m_console.read().mid(m_mark).split(u'\n', Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        QVERIFY(m_console.start());
        appDebug.setDebugMode(DebugLevel::user);
        runTask(qv::log.enableDebugLogging(), 10000);
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }

    void init()
    {
        QVERIFY(m_service.reset());
        qv::log.flush();
        m_mark = m_console.read().size();
    }

    void cleanupTestCase()
    {
        m_service.stop();
        qv::log.flush();
        m_console.stop();
    }

    void answersOfMillionsOfElements_data()
    {
        QTest::addColumn<Json>("list");
        QTest::addColumn<int>("read"); // dialogues read
        QTest::addColumn<QString>("warning"); // the warning about unreadable ones, if any
        Json numbers = Json::array();
        Json empties = Json::array();
        for (int i = 0; i < 1000000; ++i) {
            numbers.push_back(i);
            empties.push_back(Json::object());
        }
        QTest::newRow("a million numbers") << numbers << 0 << "skipped 20000 elements that cannot be read";
        QTest::newRow("a million empty objects")
            << empties << 0 << "skipped 20000 elements that cannot be read";
        Json many = Json::array();
        for (int i = 0; i < 50000; ++i)
            many.push_back(i % 1000 == 7 ? Json(7) : dialogue(i));
        QTest::newRow("fifty thousand, some unreadable")
            << many << 19980 << "skipped 20 elements that cannot be read";
    }

    void answersOfMillionsOfElements()
    {
        QFETCH(Json, list);
        QFETCH(int, read);
        QFETCH(QString, warning);
        QVERIFY(m_service.setFault(QStringLiteral("getOpenedDialogsByManager"), Json { { "result", list } }));
        MessengerAPIDataProvider provider;
        const QList<MessengerDialog> dialogs
            = runTask(provider.getOpenedDialogsByManager(QStringLiteral("vesk-agent-7")), 120000);
        QCOMPARE(dialogs.size(), read);
        if (read > 0) {
            // The newest (the last of the service's order) first.
            QCOMPARE(dialogs.first().id(), QStringLiteral("d-49999"));
        }
        const QStringList lines = newLines();
        QCOMPARE(lines.filter(QStringLiteral("cannot be read")).size(), 1);
        QVERIFY2(!lines.filter(warning).isEmpty(),
            qPrintable(lines.filter(QStringLiteral("cannot be read")).join(u'\n')));
        QCOMPARE(lines.filter(QStringLiteral("dialogues; the newest 20000 are read")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDialogueListBounds)
#include "tst_dialogue_list_bounds.moc"
