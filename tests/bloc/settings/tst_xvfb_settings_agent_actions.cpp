// What the agent does on the settings pages, in the running application on a real X server:
// "Clear cache" asks first in the kit's illustrated dialog, then deletes the cached
// attachments, shows the new size and logs it (closing the dialog deletes nothing); the
// language box names the chosen language in that language at once; "Support" with no browser
// to take the address says so and offers the address to copy.
#include "app/app_debug.h"
#include "app/app_logs.h"
#include "app/app_routes.h"
#include "data_providers/media_data_providers/media_folders.h"
#include "support/fake_desktop_opener.h"
#include "support/main_page_window.h"
#include "support/quick_items.h"
#include "ui/links/links.h"
#include "ui/translation/app_translations.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kWait = 10000;

/// A file of `size` bytes in a dialogue folder the media store made (it carries the store's mark).
bool writeCachedFile(const QString &path, qsizetype size)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QFile mark(folder + QLatin1Char('/') + MediaFolders::markName);
    if (!mark.open(QIODevice::WriteOnly))
        return false;
    mark.close();
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

} // namespace

class TstXvfbSettingsAgentActions : public QObject
{
    Q_OBJECT

private:
    MainPageWindow m_app { QStringLiteral("settings-actions") };

    QStringList routes() const { return m_app.navigator()->names(); }

    QString text(const char *name) const
    {
        QQuickItem *found = m_app.item(QString::fromLatin1(name));
        return found ? found->property("text").toString() : QString();
    }

    /// The settings menu, reached the way the agent does: the avatar, then "Settings".
    void openPage(const char *row, const QString &page)
    {
        QVERIFY(m_app.openSettingsMenu());
        QVERIFY(m_app.click(QString::fromLatin1(row)));
        QTRY_COMPARE_WITH_TIMEOUT(routes(), (QStringList { AppRoutes::core, "SettingsView", page }), kWait);
        QVERIFY(m_app.settle());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.resize(420, 760);
        m_app.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_app.window()));
    }

    void cleanupTestCase()
    {
        appDebug.setDebugMode(DebugLevel::none);
        m_app.close();
    }

    // Two attachments in two dialogue folders; the dialog's close icon keeps them, its action
    // deletes them: the size line then reads "No cached files", and the log says so.
    void clearCacheAsksThenClears()
    {
        appDebug.setDebugMode(DebugLevel::user);
        runTask(qv::log.enableDebugLogging());
        const QString media = MediaFolders::mediaFolder();
        QVERIFY(writeCachedFile(media + QStringLiteral("/d-1/photo.jpg"), 3000));
        QVERIFY(writeCachedFile(media + QStringLiteral("/d-2/file.pdf"), 2500));
        openPage("mediaSettingsRow", QStringLiteral("MediaSettingsView"));
        QTRY_COMPARE_WITH_TIMEOUT(text("cacheSizeLine"), QStringLiteral("Cache size: <b>5 KB</b>"), kWait);

        QVERIFY(m_app.click(QStringLiteral("clearCacheButton")));
        QTRY_COMPARE_WITH_TIMEOUT(routes().last(), QStringLiteral("PopupDialog"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(text("popupMessage"),
            QStringLiteral(
                "Temporary data will be deleted. This will not affect your personal files or settings"),
            kWait);
        QCOMPARE(text("popupAction"), QStringLiteral("Clear cache"));
        m_app.grab(QStringLiteral("clear-cache-dialog"));
        QVERIFY(m_app.click(QStringLiteral("popupClose")));
        QTRY_COMPARE_WITH_TIMEOUT(routes().last(), QStringLiteral("MediaSettingsView"), kWait);
        QTest::qWait(300);
        QVERIFY(QFile::exists(media + QStringLiteral("/d-1/photo.jpg")));

        QVERIFY(m_app.click(QStringLiteral("clearCacheButton")));
        QTRY_COMPARE_WITH_TIMEOUT(routes().last(), QStringLiteral("PopupDialog"), kWait);
        QVERIFY(m_app.settle());
        QVERIFY(m_app.click(QStringLiteral("popupAction")));
        QTRY_COMPARE_WITH_TIMEOUT(routes().last(), QStringLiteral("MediaSettingsView"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(text("cacheSizeLine"), QStringLiteral("No cached files"), kWait);
        QVERIFY(!QFile::exists(media + QStringLiteral("/d-1/photo.jpg")));
        QVERIFY(!QFile::exists(media + QStringLiteral("/d-2/file.pdf")));
        m_app.grab(QStringLiteral("cache-cleared"));
        qv::log.flush();
        QFile logFile(qv::log.logFilePath());
        QVERIFY2(logFile.open(QIODevice::ReadOnly), qPrintable(qv::log.logFilePath()));
        const QString written = QString::fromUtf8(logFile.readAll());
        QVERIFY2(
            written.contains(QStringLiteral("_onClearCache: cleared the cached attachments (5500 bytes)")),
            qPrintable(written.right(2000)));
        appDebug.setDebugMode(DebugLevel::none);
    }

    // Choosing Polish switches the texts, and the box itself reads "Polski" at once.
    void languageBoxNamesTheChosenLanguage()
    {
        openPage("applicationSettingsRow", QStringLiteral("ApplicationSettingsView"));
        QQuickItem *box = m_app.item(QStringLiteral("languageDropdown"));
        QVERIFY(box);
        QCOMPARE(box->property("displayText").toString(), QStringLiteral("English"));
        QVERIFY(m_app.click(QStringLiteral("languageDropdown")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("dropdownEntry4")), kWait);
        QTest::qWait(300);
        QVERIFY(m_app.click(QStringLiteral("dropdownEntry4")));
        QTRY_COMPARE_WITH_TIMEOUT(appTranslations.language(), QStringLiteral("pl"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(box->property("displayText").toString(), QStringLiteral("Polski"), kWait);
        const QQuickItem *shown = qvariant_cast<QQuickItem *>(box->property("contentItem"));
        QVERIFY(shown);
        QCOMPARE(shown->property("text").toString(), QStringLiteral("Polski"));
        m_app.grab(QStringLiteral("language-polish"));

        // Back to English, as the box's choice of its first entry.
        QVERIFY(QMetaObject::invokeMethod(box, "chosen", Q_ARG(int, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(appTranslations.language(), QStringLiteral("en"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(box->property("displayText").toString(), QStringLiteral("English"), kWait);
    }

    // No browser takes the support address: the agent reads why, with the address, and
    // copies it.
    void supportWithoutABrowserOffersTheAddress()
    {
        FakeDesktopOpener opener(FakeDesktopOpener::NoBrowser);
        QVERIFY(opener.isValid());
        QVERIFY(m_app.openSettingsMenu());
        QVERIFY(m_app.click(QStringLiteral("supportRow")));
        const QString address = Links::support();
        QTRY_COMPARE_WITH_TIMEOUT(m_app.snackText(), QStringLiteral("Could not launch ") + address, kWait);
        QCOMPARE(opener.addresses(), QStringList { address });
        QCOMPARE(text("snackBarAction"), QStringLiteral("Copy"));
        m_app.grab(QStringLiteral("support-without-browser"));
        QGuiApplication::clipboard()->clear();
        QVERIFY(m_app.click(QStringLiteral("snackBarAction")));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), address);
        QTRY_COMPARE(m_app.snackText(), QString());
    }
};

QTEST_MAIN(TstXvfbSettingsAgentActions)
#include "tst_xvfb_settings_agent_actions.moc"
