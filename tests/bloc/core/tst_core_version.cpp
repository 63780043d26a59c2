// The version check names the running build even when the start-up's write of the build
// information has not reached the store: the start-up does not wait for that write (a locked
// keyring must not hold it), and a keyring that refuses the store's first key holds it back
// until a later set-up keeps the key.

#include "app/app_version.h"
#include "bloc/provider/app_context.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/key_protector.h"
#include "repositories/app_info_repository.h"
#include "repositories/repository_assembly.h"
#include "repositories/small_repositories.h"
#include "support/core_harness.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/pulse_server.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

/// A keyring whose first answer comes late and is a refusal (its prompt dismissed); it
/// keeps every key after that.
class RefusingFirstKeyring : public KeyProtector
{
public:
    int protects = 0;

    QCoro::Task<QByteArray> protect(QByteArray key) override
    {
        const int attempt = ++protects;
        co_await QCoro::sleepFor(100ms);
        if (attempt == 1)
            throw std::runtime_error("the keyring refused to keep the key");
        co_return QByteArrayLiteral("kept:") + key;
    }

    QCoro::Task<QByteArray> unprotect(QByteArray stored) override { co_return stored.mid(5); }
};

Json lastCheck(LocalServiceFixture &service)
{
    const Json calls = service.rpcCalls(QStringLiteral("checkVersion"));
    return calls.empty() ? Json() : calls.back()["body"]["params"];
}

} // namespace

class TstCoreVersion : public QObject
{
    Q_OBJECT

private:
    PulseServer m_pulse;
    LocalServiceFixture m_service;
    SignInEnvironment m_env;

    void compareWithRunningBuild(const Json &params)
    {
        const auto running = appVersion.appInfo();
        QVERIFY(running);
        QCOMPARE(QString::fromStdString(params.value("appName", std::string())), running->name);
        QCOMPARE(QString::fromStdString(params.value("version", std::string())), running->version);
        QCOMPARE(QString::fromStdString(params.value("branchName", std::string())), running->branch);
        QCOMPARE(QString::fromStdString(params.value("commitHash", std::string())), running->commit);
        QCOMPARE(QString::fromStdString(params.value("platform", std::string())), QStringLiteral("windows"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        runTask(appVersion.ensureInitialized());
        QVERIFY(appVersion.appInfo());
    }

    void cleanupTestCase()
    {
        m_service.stop();
        m_pulse.stop();
    }

    // The keyring's refusal of the store's first key holds the start-up's write back; the
    // next set-up writes it, and the check names that build.
    void aRefusedFirstKeyKeepsTheStartUpWrite()
    {
        QVERIFY(m_service.reset());
        QTemporaryDir folder;
        auto keyring = std::make_shared<RefusingFirstKeyring>();
        auto storage = std::make_shared<EncryptedLocalStorage>(
            folder.path(), keyring, [] { return QStringLiteral("test-machine"); });
        runTask(storage->init());
        // As the start-up does: the running build is written, and nobody waits.
        AppInfoRepository(std::make_shared<AppInfoDataProvider>(storage)).setAppInfo(*appVersion.appInfo());
        // The agent signs in after the refusal: that write keeps the key and lands.
        QTest::qWait(300);
        runTask(storage->set(QStringLiteral("probe"), Json { { "signedIn", true } }));
        QCOMPARE(keyring->protects, 2);
        QVERIFY(storage->get(QStringLiteral("probe")));
        QVERIFY(AppInfoRepository(std::make_shared<AppInfoDataProvider>(storage)).getAppInfo());
        // On disk too, not only held.
        auto reopened = std::make_shared<EncryptedLocalStorage>(
            folder.path(), keyring, [] { return QStringLiteral("test-machine"); });
        runTask(reopened->init());
        QVERIFY(AppInfoRepository(std::make_shared<AppInfoDataProvider>(reopened)).getAppInfo());

        AppContext context(storage, getRepositoryProviders(storage));
        const QString answer = runTask(context.repository<VersionRepository>()->checkVersion());
        QCOMPARE(answer, QStringLiteral("none"));
        compareWithRunningBuild(lastCheck(m_service));
    }

    // The main page's controller, its build information not stored: its check still asks.
    void theMainPageChecksWithoutStoredBuildInformation()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        QVERIFY(!m_env.context->repository<AppInfoRepository>()->getAppInfo());
        auto harness = std::make_unique<CoreHarness>(*m_env.context);
        CoreHarness &core = *harness;
        core.start();
        // The check waits a second on the controller's clock once the internet is there.
        QVERIFY(CoreHarness::settleUntil([this, &core] {
            core.timers.advance(CoreBloc::versionCheckDelay);
            return !lastCheck(m_service).is_null();
        }));
        compareWithRunningBuild(lastCheck(m_service));
        harness.reset();
        m_env.clear();
    }

    // A stored build (the start-up's write landed) is the one named.
    void theStoredBuildIsNamedWhenThere()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        const AppInfo stored { QStringLiteral("Quorvanta Telvano"), QStringLiteral("0.9.0"),
            QStringLiteral("main"), QStringLiteral("0123456"), QStringLiteral("windows") };
        runTask(m_env.context->repository<AppInfoRepository>()->setAppInfo(stored));
        runTask(m_env.context->repository<VersionRepository>()->checkVersion());
        QCOMPARE(lastCheck(m_service).value("version", std::string()), std::string("0.9.0"));
        m_env.clear();
    }
};

QTEST_GUILESS_MAIN(TstCoreVersion)
#include "tst_core_version.moc"
