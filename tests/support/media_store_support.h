#pragma once

// What the media store's tests stand on: a home of their own (with its temporary, data and
// Downloads folders), the local service with its media storage, the demo agent signed in and
// the application's own MediaRepository from its repository assembly.
//
//   test::MediaStoreEnvironment env;
//   QVERIFY2(env.start(), qPrintable(env.errorText()));   // initTestCase
//   env.rebuild(true);                                     // init: a fresh context, signed in
//   env.repository()->requestMediaFiles(...);
//   env.finish();                                          // cleanup: transfers ended, cache cleared

#include "models/messenger/messenger_dialog_chat_message.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QDeadlineTimer>
#include <QTest>

namespace qv {
class AppContext;
class MediaRepository;
class MessengerAPIDataProvider;
} // namespace qv

namespace qv::test {

/// Waits (bounded) until the condition holds.
template<class F> bool waitUntil(F condition, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

/// The SHA-256 of a file as lower-case hexadecimal (empty when it cannot be read).
QByteArray sha256OfFile(const QString &path);
/// Writes a file (making its folder); false on failure.
bool writeFile(const QString &path, const QByteArray &content);
QByteArray readFile(const QString &path);

/// A media of a message, as the service describes it; `size` 0: no size announced.
MessengerDialogMedia mediaOf(
    const QString &id, const QString &fileName, const QString &fileType, qint64 status = 1, qint64 size = 0);
/// A message carrying media.
MessengerDialogChatMessage messageWith(const QString &id, QList<MessengerDialogMedia> media,
    MessengerDialogChatMessageDirection direction = MessengerDialogChatMessageDirection::fromClient,
    std::optional<MessengerMessageError> error = std::nullopt);

class MediaStoreEnvironment
{
public:
    MediaStoreEnvironment();
    ~MediaStoreEnvironment();

    /// Points the home, temporary and data folders at a fresh folder, starts the local service
    /// and shortens the transfer service's retry delay.
    bool start();
    const QString &errorText() const { return m_error; }

    /// A new application context over a new store; signed in as the demo agent when asked.
    void rebuild(bool signedIn);
    /// Ends this context's transfers, clears the store's rows and files and the Downloads folder.
    void finish();

    MediaRepository *repository() const;
    /// The application's composition root of this context.
    AppContext &context() const;
    MessengerAPIDataProvider *messenger() const;
    LocalServiceFixture &service() { return m_service; }
    /// The demo agent's messenger id.
    static QString managerId();

    QString mediaFolder() const;
    QString dialogFolder(const QString &dialogId) const;
    QString manualFolder() const;

    /// Registers an attachment of the storage: its id, the message that carries it, its size
    /// and, in `extra`, "chunkBytes", "chunkDelayMs", "failAfterBytes", "failTimes",
    /// "httpStatus", "statusTimes".
    bool registerMedia(const QString &id, const QString &messageId, qint64 size, Json extra = Json::object());
    /// The SHA-256 of what the storage sends for an attachment.
    QByteArray storedSha(const QString &id);
    /// The storage's logs, optionally of one media id.
    Json downloads(const QString &mediaId = {});
    Json uploads();

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    QString m_error;
};

} // namespace qv::test
