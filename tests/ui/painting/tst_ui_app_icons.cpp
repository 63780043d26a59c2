// The flag a country code names and the picture a view draws for it: only the service's own
// lower-case "n/a" means "no country"; any other text is looked up as a flag, and a view
// shows the neutral picture where no flag is packaged.
#include "ui/painting/app_icons.h"

#include <QGuiApplication>
#include <QTest>

using namespace qv;

class TestAppIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void flags_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("drawn");
        const QString na = QStringLiteral("assets/images/na.svg");
        QTest::newRow("UA") << "UA"
                            << "assets/images/flags/ua.svg"
                            << "assets/images/flags/ua.svg";
        QTest::newRow("ua") << "ua"
                            << "assets/images/flags/ua.svg"
                            << "assets/images/flags/ua.svg";
        QTest::newRow("empty") << "" << na << na;
        QTest::newRow("n/a") << "n/a" << na << na;
        QTest::newRow("N/A") << "N/A"
                             << "assets/images/flags/n/a.svg" << na;
        QTest::newRow("N/a") << "N/a"
                             << "assets/images/flags/n/a.svg" << na;
        QTest::newRow("no packaged flag") << "ZZ"
                                          << "assets/images/flags/zz.svg" << na;
    }

    void flags()
    {
        QFETCH(QString, code);
        QFETCH(QString, flag);
        QFETCH(QString, drawn);
        QCOMPARE(AppIcons::flag(code), flag);
        QCOMPARE(AppIcons::flagPicture(code), drawn);
    }

    void flagsByPhone_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("drawn");
        QTest::newRow("Ukraine") << "+380441234567"
                                 << "assets/images/flags/ua.svg";
        QTest::newRow("empty") << ""
                               << "assets/images/na.svg";
    }

    void flagsByPhone()
    {
        QFETCH(QString, phone);
        QFETCH(QString, drawn);
        QCOMPARE(AppIcons::flagPictureByPhone(phone), drawn);
    }
};

QTEST_MAIN(TestAppIcons)
#include "tst_ui_app_icons.moc"
