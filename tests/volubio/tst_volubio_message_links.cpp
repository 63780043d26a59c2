// The links of a message bubble: a short text is linked at once, a long one on a worker
// thread while its plain text shows, and a customer's hostile text of 100 KB never holds up
// the window that shows it.
#include "volubio/messages/message_text.h"
#include "volubio/messages/styled_message_text.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

using qv::StyledMessageText;

namespace {

QString repeated(const QString &unit, qsizetype size)
{
    QString text;
    while (text.size() < size)
        text += unit;
    text.truncate(size);
    return text;
}

/// Lets the worker threads finish and their results arrive.
void settle()
{
    QThreadPool::globalInstance()->waitForDone(60000);
    QTest::qWait(50);
}

} // namespace

class TestVolubioMessageLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shortTextIsLinkedAtOnce()
    {
        StyledMessageText styled;
        QSignalSpy changed(&styled, &StyledMessageText::styledTextChanged);
        styled.setText(QStringLiteral("see example.com & <b>x</b>"));
        QVERIFY(styled.isLinked());
        QCOMPARE(styled.styledText(),
            QStringLiteral("see <a href=\"http://example.com\">example.com</a> &amp; &lt;b&gt;x&lt;/b&gt;"));
        QCOMPARE(changed.size(), 1);
    }

    // Hostile texts of 100 KB: the text is set without waiting for its links; its plain text
    // (escaped) shows, then the linked text comes from the worker.
    void longTextIsLinkedOffTheWindowThread_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link");
        constexpr qsizetype size = 100LL * 1024;
        QTest::newRow("1.1.1.") << repeated(QStringLiteral("1."), size) + QStringLiteral(" example.com")
                                << QStringLiteral("<a href=\"http://example.com\">example.com</a>");
        QTest::newRow("www.a.") << repeated(QStringLiteral("www.a"), size) + QStringLiteral(" a@b.org")
                                << QStringLiteral("<a href=\"mailto:a@b.org\">a@b.org</a>");
        QTest::newRow("a.a.a. then com") << QStringLiteral("<i>") + repeated(QStringLiteral("a."), size)
                + QStringLiteral("com") << QStringLiteral("<a href=\"http://a.a.a.");
    }

    void longTextIsLinkedOffTheWindowThread()
    {
        QFETCH(QString, text);
        QFETCH(QString, link);
        StyledMessageText styled;
        // What the view was shown, in order: the worker may end before setText() returns
        // (its continuation then runs at once), but the plain text always comes first.
        QList<std::pair<bool, QString>> shown;
        connect(&styled, &StyledMessageText::styledTextChanged, this, [&] {
            shown.append({ styled.isLinked(), styled.styledText() });
        });
        styled.setText(text);
        QVERIFY(!shown.isEmpty());
        QVERIFY(!shown.first().first);
        QVERIFY(!shown.first().second.contains(QStringLiteral("<a ")));
        QVERIFY(!shown.first().second.contains(QStringLiteral("<i>")));
        QTRY_VERIFY_WITH_TIMEOUT(styled.isLinked(), 60000);
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.last().first);
        QVERIFY(styled.styledText().contains(link));
        QVERIFY(!styled.styledText().contains(QStringLiteral("<i>")));
    }

    // A newer text wins over a long one whose links are still being found.
    void newerTextWins()
    {
        StyledMessageText styled;
        styled.setText(repeated(QStringLiteral("x.com "), 20000));
        styled.setText(QStringLiteral("short a@b.com"));
        settle();
        QVERIFY(styled.isLinked());
        QCOMPARE(styled.styledText(), QStringLiteral("short <a href=\"mailto:a@b.com\">a@b.com</a>"));
    }

    // An object gone before its worker finishes receives nothing.
    void goneBeforeTheWorkerFinishes()
    {
        auto styled = std::make_unique<StyledMessageText>();
        styled->setText(repeated(QStringLiteral("www.a"), 100LL * 1024));
        styled.reset();
        settle();
    }

    // The chat's bubble with a hostile text of 100 KB: made without waiting for the links,
    // which arrive afterwards.
    void bubbleWithAHostileText()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Telvano.Volubio\n"
                          "MessageBubble { time: new Date(); isOwn: false; maxWidth: 320 }",
            QUrl());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        const QString text = repeated(QStringLiteral("www.a"), 100LL * 1024) + QStringLiteral(" example.com");
        std::unique_ptr<QObject> bubble(component.createWithInitialProperties({ { "text", text } }));
        QVERIFY(bubble);
        auto *body = bubble->findChild<QQuickItem *>(QStringLiteral("bubbleText"));
        QVERIFY(body);
        QVERIFY(!body->property("text").toString().contains(QStringLiteral("<a ")));
        QTRY_VERIFY_WITH_TIMEOUT(body->property("text").toString().contains(
                                     QStringLiteral("<a href=\"http://example.com\">example.com</a>")),
            60000);
    }
};

QTEST_MAIN(TestVolubioMessageLinks)
#include "tst_volubio_message_links.moc"
