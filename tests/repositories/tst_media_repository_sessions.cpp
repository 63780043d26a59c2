// The media store across signed-in sessions, through the application's own repositories and
// main page's route against the local service: signing out ends the session's transfers and
// drops its live states, nothing of it reaches the next sign-in, another manager's first
// operation ends the last manager's session, and a slow read of a dialogue's rows never puts
// an older transfer status back.

#include "data_providers/media_data_providers/base_media_data_provider.h"
#include "databases/media_database.h"
#include "repositories/media_repository.h"
#include "repositories/user_repository.h"
#include "support/core_harness.h"
#include "support/media_store_support.h"

#include <QAbstractEventDispatcher>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>

using namespace qv;

namespace {

template<class T> T run(QCoro::Task<T> task, int timeoutMs = 30000)
{
    return test::runTask(std::move(task), timeoutMs);
}

std::optional<TransferStatus> statusOf(MediaRepository *repository, const QString &mediaId)
{
    const auto state = repository->mediaState(mediaId);
    return state ? state->taskStatus() : std::nullopt;
}

/// Holds the database's connection thread until released: statements issued meanwhile wait.
class HeldDatabase
{
public:
    explicit HeldDatabase(QThread *thread)
    {
        // Posted to the thread's own event dispatcher: it runs there, between statements.
        QMetaObject::invokeMethod(
            QAbstractEventDispatcher::instance(thread),
            [this] {
                m_held.release();
                m_release.acquire();
            },
            Qt::QueuedConnection);
        m_held.acquire();
    }
    ~HeldDatabase() { release(); }
    void release()
    {
        if (!m_released) {
            m_released = true;
            m_release.release();
        }
    }

private:
    QSemaphore m_held;
    QSemaphore m_release;
    bool m_released = false;
};

} // namespace

class TstMediaRepositorySessions : public QObject
{
    Q_OBJECT

private:
    test::MediaStoreEnvironment m_env;

    MediaRepository *repo() const { return m_env.repository(); }

    /// A slow image of a dialogue that starts downloading by itself.
    void startSlowImage(const QString &dialogId, const QString &mediaId)
    {
        const QString messageId = QStringLiteral("msg-") + mediaId;
        QVERIFY(m_env.registerMedia(
            mediaId, messageId, 800000, Json { { "chunkDelayMs", 20 }, { "chunkBytes", 4000 } }));
        repo()->requestMediaFiles(dialogId,
            { test::messageWith(messageId,
                { test::mediaOf(mediaId, mediaId + QStringLiteral(".jpg"), QStringLiteral("image")) }) });
        QVERIFY(test::waitUntil([&] { return repo()->progress(mediaId).value_or(0) > 0; }));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_env.start(), qPrintable(m_env.errorText())); }
    void init() { m_env.rebuild(true); }
    void cleanup() { m_env.finish(); }

    // Signing out (the main page's route and the session close, as the application does)
    // cancels the session's transfers and drops its states; the next sign-in sees none of them,
    // and the cancelled transfer's late reports reach nobody.
    void signingOutEndsTheSessionsMedia()
    {
        auto core = std::make_unique<test::CoreHarness>(m_env.context());
        core->start();
        test::CoreHarness::settle(50);
        startSlowImage(QStringLiteral("d-1001"), QStringLiteral("img-s"));
        QVERIFY(!repo()->provider()->activeMediaIds().isEmpty());

        core->close();
        QVERIFY(repo()->provider()->activeMediaIds().isEmpty());
        QVERIFY(!repo()->mediaState(QStringLiteral("img-s")));
        // The transfer's own end (cancelled) and anything late: none of it comes back.
        QTest::qWait(600);
        QVERIFY(!repo()->mediaState(QStringLiteral("img-s")));
        QVERIFY(repo()->provider()->mediaStates().isEmpty());

        // The next sign-in works with its own states: the image is read again and downloaded
        // whole.
        core.reset();
        core = std::make_unique<test::CoreHarness>(m_env.context());
        core->start();
        m_env.registerMedia(QStringLiteral("img-s"), QStringLiteral("msg-img-s"), 800000);
        // The chat opens: it follows the dialogue's states, then reads its messages.
        const auto chat = repo()->dialogMediaStream(QStringLiteral("d-1001"));
        QVERIFY(test::waitUntil([&] { return repo()->mediaState(QStringLiteral("img-s")).has_value(); }));
        repo()->requestMediaFiles(QStringLiteral("d-1001"),
            { test::messageWith(QStringLiteral("msg-img-s"),
                { test::mediaOf(
                    QStringLiteral("img-s"), QStringLiteral("img-s.jpg"), QStringLiteral("image")) }) });
        QVERIFY(test::waitUntil(
            [&] { return statusOf(repo(), QStringLiteral("img-s")) == TransferStatus::complete; }));
        QVERIFY(
            test::waitUntil([&] { return repo()->mediaState(QStringLiteral("img-s"))->url().has_value(); }));
        const QString path = *repo()->mediaState(QStringLiteral("img-s"))->url();
        QCOMPARE(test::sha256OfFile(path), m_env.storedSha(QStringLiteral("img-s")));
        core->close();
    }

    // Another manager's first operation ends the session of the manager before, also when no
    // sign-out told the store.
    void anotherManagerEndsTheLastSession()
    {
        startSlowImage(QStringLiteral("d-1002"), QStringLiteral("img-m"));
        User user = *m_env.context().repository<UserRepository>()->getUser();
        Json json = user.toJson();
        json["veskId"] = "vesk-other-manager";
        run(m_env.context().repository<UserRepository>()->setUser(User::fromJson(json)));
        QCOMPARE(run(repo()->getUsersAllDialogIds()), QStringList());
        QVERIFY(repo()->provider()->activeMediaIds().isEmpty());
        QVERIFY(!repo()->mediaState(QStringLiteral("img-m")));
    }

    // A read of a dialogue's rows issued before a transfer's status changed and answered after
    // it: the newer status stays.
    void aSlowReadNeverPutsAnOlderStatusBack()
    {
        QVERIFY(m_env.registerMedia(QStringLiteral("doc-r"), QStringLiteral("msg-doc-r"), 100));
        BaseMediaDataProvider *engine = repo()->provider();
        run(engine->requestMediaFiles(QStringLiteral("d-1003"), test::MediaStoreEnvironment::managerId(),
            { test::messageWith(QStringLiteral("msg-doc-r"),
                { test::mediaOf(
                    QStringLiteral("doc-r"), QStringLiteral("doc.pdf"), QStringLiteral("file")) }) }));
        QCOMPARE(statusOf(repo(), QStringLiteral("doc-r")), std::optional(TransferStatus::enqueued));

        auto held = std::make_unique<HeldDatabase>(MediaDatabase::instance()->connectionThread());
        // The read goes out first and waits behind the held connection ...
        auto read = engine->getStreamUpdatesFromDb(QStringLiteral("d-1003"));
        // ... then the status changes in memory (its write queued behind the read).
        auto change = engine->updateMediaStream(
            QStringLiteral("doc-r"), MediaStreamChange::ofStatus(TransferStatus::running));
        QCOMPARE(statusOf(repo(), QStringLiteral("doc-r")), std::optional(TransferStatus::running));
        held->release();
        run(std::move(read));
        run(std::move(change));
        QCOMPARE(statusOf(repo(), QStringLiteral("doc-r")), std::optional(TransferStatus::running));
        // A read issued after the change takes the stored status, which is the new one.
        run(engine->getStreamUpdatesFromDb(QStringLiteral("d-1003")));
        QCOMPARE(statusOf(repo(), QStringLiteral("doc-r")), std::optional(TransferStatus::running));
        QCOMPARE(run(repo()->getMediaEntityById(QStringLiteral("doc-r")))->downloadStatus,
            std::optional<QString>(QStringLiteral("running")));
    }
};

QTEST_GUILESS_MAIN(TstMediaRepositorySessions)
#include "tst_media_repository_sessions.moc"
