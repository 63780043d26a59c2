// The settings pages say so while the settings the agent changed are held in memory, not
// saved (the store's keyring refuses its key): drawn on a real X server through the
// application's route of the application settings page (settings_unsaved_*.png in the test
// artefacts); the banner goes once the keyring keeps the key and the settings are written.

#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/key_protector.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "support/route_shot.h"
#include "ui/notifications/unsaved_changes.h"

#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

/// A keyring that refuses keys until it is told to keep them.
class RefusingKeyring : public KeyProtector
{
public:
    bool keeps = false;

    QCoro::Task<QByteArray> protect(QByteArray key) override
    {
        co_await QCoro::sleepFor(10ms);
        if (!keeps)
            throw std::runtime_error("the keyring refused to keep the key");
        co_return QByteArrayLiteral("kept:") + key;
    }

    QCoro::Task<QByteArray> unprotect(QByteArray stored) override { co_return stored.mid(5); }

    void answersAgain()
    {
        keeps = true;
        Q_EMIT changed();
    }
};

} // namespace

class TstXvfbUiSettingsUnsaved : public QObject
{
    Q_OBJECT

private:
    RouteShot m_shots { QStringLiteral("settings_unsaved_") };
    QTemporaryDir m_folder;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_shots.open(QSize(400, 700)), qPrintable(m_shots.errorText())); }

    void cleanupTestCase() { m_shots.close(); }

    void theBannerFollowsTheHeldSettings()
    {
        auto keyring = std::make_shared<RefusingKeyring>();
        auto store = std::make_shared<EncryptedLocalStorage>(
            m_folder.path(), keyring, [] { return QStringLiteral("test-machine"); });
        runTask(store->init());
        UnsavedChanges::instance().watch(store.get());

        QQuickItem *page = m_shots.show(QStringLiteral("ApplicationSettingsView"));
        QVERIFY(page);
        QTRY_VERIFY(RouteShot::visibleChild(page, QStringLiteral("alwaysOnTopCheckbox")));
        QVERIFY(!RouteShot::visibleChild(page, QStringLiteral("settingsUnsavedBanner")));

        // The settings are held: the page says so above its rows.
        runTask(SettingsDataProvider(store).setSettings(Settings::defaultState()));
        QVERIFY(UnsavedChanges::instance().settings());
        QTRY_VERIFY(RouteShot::visibleChild(page, QStringLiteral("settingsUnsavedBanner")));
        QVERIFY(m_shots.shoot(page, QStringLiteral("application"), { 360, 640 }, 700));

        // The keyring keeps the key: the settings are written and the banner goes.
        keyring->answersAgain();
        QTRY_VERIFY(store->unsavedKeys().isEmpty());
        QTRY_VERIFY(!RouteShot::visibleChild(page, QStringLiteral("settingsUnsavedBanner")));
        UnsavedChanges::instance().watch(nullptr);
        m_shots.hide();
    }
};

QTEST_MAIN(TstXvfbUiSettingsUnsaved)
#include "tst_xvfb_ui_settings_unsaved.moc"
