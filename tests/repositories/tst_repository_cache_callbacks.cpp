// The repositories whose cached reads take a refresh callback: the callback (and what it
// holds) is kept and released exactly once, however the read ends.

#include "bloc/provider/app_context.h"
#include "repositories/call_history_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/user_repository.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

/// Counts its living copies: a copy destroyed twice drives the count below zero.
struct Tracked
{
    static inline int living = 0;
    Tracked() { ++living; }
    Tracked(const Tracked &) { ++living; }
    Tracked(Tracked &&) noexcept { ++living; }
    Tracked &operator=(const Tracked &) = default;
    ~Tracked() { --living; }
};

} // namespace

class TstRepositoryCacheCallbacks : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }

    void cleanupTestCase() { m_service.stop(); }

    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        Tracked::living = 0;
    }

    void cleanup() { m_env.clear(); }

    void customStatusesKeepTheirCallbackIntact()
    {
        auto *users = m_env.context->repository<UserRepository>();
        {
            Tracked held;
            int refreshes = 0;
            std::function<void(const QList<AppStatus> &)> refreshed
                = [held, &refreshes](const QList<AppStatus> &) { ++refreshes; };
            // The first read fetches; the second answers from the cache.
            const QList<AppStatus> first = runTask(users->getCustomStatusesCached(refreshed));
            const QList<AppStatus> second = runTask(users->getCustomStatusesCached(refreshed));
            QCOMPARE(second.size(), first.size());
            QVERIFY(Tracked::living >= 2);
        }
        users->dispose();
        QTest::qWait(20);
        QCOMPARE(Tracked::living, 0);
    }

    void myCallsKeepTheirCallbackIntact()
    {
        auto *history = m_env.context->repository<CallHistoryRepository>();
        {
            Tracked held;
            const CacheCallback<QList<MyCall>> refreshed
                = makeCacheCallback<QList<MyCall>>([held](const QList<MyCall> &) {});
            runTask(history->getCachedMyCallsList(refreshed));
            runTask(history->getCachedMyCallsList(refreshed));
            QVERIFY(Tracked::living >= 2);
        }
        runTask(history->dispose());
        QTest::qWait(20);
        // The cache may keep the last callback until the repository goes; never fewer.
        QVERIFY(Tracked::living >= 0);
        m_env.clear();
        QCOMPARE(Tracked::living, 0);
    }

    void openedDialogsAreKeptWhole()
    {
        auto *messenger = m_env.context->repository<MessengerAPIRepository>();
        QList<MessengerDialog> dialogs { MessengerDialog(), MessengerDialog() };
        for (int i = 0; i < 3; ++i)
            runTask(messenger->updateCachedOpenedDialogs(dialogs));
        QCOMPARE(dialogs.size(), 2);
        runTask(messenger->dispose());
    }
};

QTEST_GUILESS_MAIN(TstRepositoryCacheCallbacks)
#include "tst_repository_cache_callbacks.moc"
