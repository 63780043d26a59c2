// The rules behind the list-tile buttons: the number a call button dials, the five-call
// limit, and which links of customers (web sites, e-mail, messenger links) may be opened.

#include "ui/buttons/tile/tile_actions.h"

#include <QGuiApplication>
#include <QTest>

using namespace qv;

class TstTileActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dialledNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("dialled");
        QTest::newRow("extension") << "1004"
                                   << "1004";
        QTest::newRow("formatted phone") << "+38 (044) 123-00-07"
                                         << "+380441230007";
        QTest::newRow("SIP name") << "agent7"
                                  << "agent7";
        QTest::newRow("SIP address") << "sip:agent7@pbx.example.com"
                                     << "sip:agent7@pbx.example.com";
    }

    void dialledNumber()
    {
        QFETCH(QString, number);
        QTEST(TileActions::dialledNumber(number), "dialled");
    }

    // A call is refused from the fifth listed call on.
    void fiveCallLimit_data()
    {
        QTest::addColumn<int>("calls");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("none") << 0 << true;
        QTest::newRow("four") << 4 << true;
        QTest::newRow("five") << 5 << false;
        QTest::newRow("six") << 6 << false;
    }

    void fiveCallLimit()
    {
        QFETCH(int, calls);
        QTEST(TileActions::mayCall(nullptr, calls), "allowed");
    }

    // Only web pages and e-mail addresses open; anything else a customer could put in a
    // messenger field (files, scripts, other programs' schemes, phone dialers) is refused.
    void openableLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << "https://t.me/client1001" << true;
        QTest::newRow("http") << "http://example.com/page?a=1" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://example.com" << true;
        QTest::newRow("mailto") << "mailto:client@example.com" << true;
        QTest::newRow("surrounding blanks") << "  https://example.com  " << true;
        QTest::newRow("tel") << "tel:+380441230007" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("data") << "data:text/html,<script>1</script>" << false;
        QTest::newRow("another program") << "tg://resolve?domain=client" << false;
        QTest::newRow("smb") << "smb://host/share" << false;
        QTest::newRow("no scheme") << "@client1001" << false;
        QTest::newRow("http without host") << "http:///path" << false;
        QTest::newRow("empty mailto") << "mailto:" << false;
        QTest::newRow("empty") << "" << false;
    }

    void openableLinks()
    {
        QFETCH(QString, link);
        QTEST(TileActions::isOpenableLink(link), "openable");
    }

    void refusedLinksAreNotOpened()
    {
        QVERIFY(!TileActions::openLink(nullptr, QStringLiteral("file:///etc/passwd")));
        QVERIFY(!TileActions::openLink(nullptr, QStringLiteral("tel:+380441230007")));
    }
};

QTEST_MAIN(TstTileActions)
#include "tst_tile_actions.moc"
