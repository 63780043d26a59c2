#include "data_providers/store_data_providers/local_storages/key_protector.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/local_storages/local_storage.h"
#include "data_providers/store_data_providers/local_storages/secret_service_items.h"
#include "data_providers/store_data_providers/local_storages/store_cipher.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <qt6keychain/keychain.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

const QByteArray referenceMarker = QByteArrayLiteral("QVK1");
constexpr int idSize = 16;

struct JobDeleter
{
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};

template<class J> using JobPtr = std::unique_ptr<J, JobDeleter>;

// Starts the job and waits for it to finish; the finished job, or none on time-out. A job
// that has not finished cannot be deleted (the keyring's late answer would reach a deleted
// job, for example when the user answers the keyring's own password prompt after the
// time-out): it is handed over to delete itself when it finishes. Its late answer goes to
// `onLateAnswer` while `context` lives. The job travels by value: the caller may be gone (its
// owner ended) by the time the job ends.
template<class J>
QCoro::Task<JobPtr<J>> runJob(JobPtr<J> job, std::chrono::milliseconds timeout, QObject *context = nullptr,
    std::function<void(QKeychain::Job *)> onLateAnswer = {})
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    auto finished = qCoro(job.get(), &QKeychain::Job::finished, timeout);
    job->start();
    const auto result = co_await std::move(finished);
    if (result.has_value())
        co_return job;
    if (context && onLateAnswer)
        QObject::connect(job.get(), &QKeychain::Job::finished, context, std::move(onLateAnswer));
    job->setAutoDelete(true);
    static_cast<void>(job.release());
    co_return JobPtr<J>();
}

bool isReference(const QByteArray &stored)
{
    return stored.size() == referenceMarker.size() + 1 + idSize && stored.startsWith(referenceMarker);
}

} // namespace

KeyProtector::~KeyProtector() = default;

QCoro::Task<> KeyProtector::forget(QByteArray)
{
    co_return;
}

QCoro::Task<bool> KeyProtector::answersWithoutPrompt(QByteArray)
{
    co_return true;
}

QString KeyProtector::keepAside(const QByteArray &, const QString &, const QString &)
{
    return {};
}

DesktopKeyProtector::DesktopKeyProtector(
    QString keyFilePath, QString service, std::chrono::milliseconds timeout)
    : m_keyFilePath(std::move(keyFilePath))
    , m_service(std::move(service))
    , m_timeout(timeout)
    , m_items(new SecretServiceItems(this))
{
    connect(m_items, &SecretServiceItems::changed, this, &KeyProtector::changed);
}

DesktopKeyProtector::~DesktopKeyProtector() = default;

QByteArray DesktopKeyProtector::reference(char kind, const QByteArray &id)
{
    return referenceMarker + kind + id;
}

QString DesktopKeyProtector::itemName(const QByteArray &id) const
{
    return QStringLiteral("store-key-") + QString::fromLatin1(id.toHex());
}

QCoro::Task<QByteArray> DesktopKeyProtector::protect(QByteArray key)
{
    const QByteArray id = secureRandomBytes(idSize);
    if (co_await m_scope(writeSecret(itemName(id), key))) {
        m_lastUsedSecretService = true;
        co_return reference(kindSecretService, id);
    }
    static std::atomic_bool warned { false };
    if (!warned.exchange(true)) {
        log.w(this,
            QStringLiteral("protect: no Secret Service answers; the store key is kept in a file only "
                           "this user can read: ")
                + m_keyFilePath);
    }
    writeKeyFile(id, key);
    m_lastUsedSecretService = false;
    co_return reference(kindKeyFile, id);
}

QCoro::Task<QByteArray> DesktopKeyProtector::unprotect(QByteArray stored)
{
    if (!isReference(stored))
        throw StoreError(QStringLiteral("the key entry is not a key reference"));
    const char kind = stored.at(referenceMarker.size());
    const QByteArray id = stored.right(idSize);
    if (kind == kindSecretService)
        co_return co_await m_scope(readSecret(itemName(id)));
    if (kind == kindKeyFile)
        co_return readKeyFile(id);
    throw StoreError(QStringLiteral("the key reference has an unknown kind"));
}

QCoro::Task<bool> DesktopKeyProtector::answersWithoutPrompt(QByteArray stored)
{
    if (!isReference(stored) || stored.at(referenceMarker.size()) != kindSecretService)
        co_return true;
    const auto state
        = co_await m_scope(SecretServiceItems::find(m_service, itemName(stored.right(idSize)), m_timeout));
    co_return state == SecretServiceItems::State::unlocked || state == SecretServiceItems::State::absent;
}

QCoro::Task<> DesktopKeyProtector::forget(QByteArray stored)
{
    if (!isReference(stored))
        co_return;
    const char kind = stored.at(referenceMarker.size());
    const QByteArray id = stored.right(idSize);
    if (kind == kindSecretService) {
        co_await m_scope(deleteSecret(itemName(id)));
    } else if (kind == kindKeyFile) {
        try {
            if (readKeyFile(id).size() == StoreCipher::keySize)
                QFile::remove(m_keyFilePath);
        } catch (const std::exception &) {
            // Another store's key file, or none: leave it.
        }
    }
}

QString DesktopKeyProtector::keepAside(
    const QByteArray &stored, const QString &preferencesPath, const QString &keptAs)
{
    // The keyring's item stays as it is. A key file is moved even when the entry names no
    // file (it is damaged, or missing): the next set-up would write over it, and it may be
    // the only copy of the key the kept entries were sealed under.
    if (isReference(stored) && stored.at(referenceMarker.size()) == kindSecretService)
        return {};
    return keepKeyFileBeside(m_keyFilePath, preferencesPath, keptAs);
}

QString DesktopKeyProtector::keepKeyFileBeside(
    const QString &keyFilePath, const QString &preferencesPath, const QString &keptAs)
{
    const QFileInfo info(keyFilePath);
    if (!info.exists() || !info.isFile() || info.isSymLink())
        return {};
    QString aside = StoreSetAside::pairedName(preferencesPath, keptAs, keyFilePath);
    const QByteArray from = QFile::encodeName(keyFilePath);
    const QByteArray to = QFile::encodeName(aside);
    if (::rename(from.constData(), to.constData()) != 0) {
        log.e("DesktopKeyProtector", QStringLiteral("keepAside"),
            LogError(QStringLiteral("cannot move the key file %1 aside: %2")
                         .arg(keyFilePath, QString::fromLocal8Bit(strerror(errno)))));
        return {};
    }
    ::chmod(to.constData(), 0600);
    return aside;
}

QCoro::Task<bool> DesktopKeyProtector::writeSecret(QString name, QByteArray key)
{
    JobPtr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
    job->setKey(name);
    job->setBinaryData(key);
    // By the time a late write lands the key is in the key file: the keyring's copy is not
    // used and goes again.
    const QString service = m_service;
    auto dropLateCopy = [name, service](QKeychain::Job *late) {
        if (late->error() != QKeychain::NoError)
            return;
        auto *drop = new QKeychain::DeletePasswordJob(service);
        drop->setKey(name);
        drop->setInsecureFallback(false);
        drop->setAutoDelete(true);
        drop->start();
    };
    // Named first: g++ 12 destroys the temporaries of a co_await expression twice.
    std::function<void(QKeychain::Job *)> onLate = dropLateCopy;
    job = co_await m_scope(runJob(std::move(job), m_timeout, this, std::move(onLate)));
    if (!job) {
        log.d(this, QStringLiteral("writeSecret: the Secret Service did not answer in time"));
        co_return false;
    }
    if (job->error() != QKeychain::NoError) {
        log.d(this, QStringLiteral("writeSecret: ") + job->errorString());
        co_return false;
    }
    co_return true;
}

QCoro::Task<QByteArray> DesktopKeyProtector::readSecret(QString name)
{
    JobPtr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    job->setKey(name);
    std::function<void(QKeychain::Job *)> lateAnswer = [this](QKeychain::Job *) {
        log.d(this, QStringLiteral("readSecret: the Secret Service answered late"));
        Q_EMIT changed();
    };
    job = co_await m_scope(runJob(std::move(job), m_timeout, this, std::move(lateAnswer)));
    if (!job) {
        m_items->watch();
        throw StoreKeyUnavailable(QStringLiteral("the Secret Service did not answer in time"));
    }
    const QKeychain::Error error = job->error();
    if (error == QKeychain::NoError)
        co_return job->binaryData();
    const QString reason = job->errorString();
    if (error == QKeychain::EntryNotFound) {
        // An item of a locked keyring whose prompt was dismissed reads as not found as well;
        // only the Secret Service itself can tell the two apart.
        const auto state = co_await m_scope(SecretServiceItems::find(m_service, name, m_timeout));
        if (state == SecretServiceItems::State::absent || state == SecretServiceItems::State::notRunning)
            throw StoreError(QStringLiteral("Secret Service: ") + reason);
        m_items->watch();
        throw StoreKeyUnavailable(QStringLiteral("the keyring holding the store key is locked"));
    }
    m_items->watch();
    throw StoreKeyUnavailable(QStringLiteral("Secret Service: ") + reason);
}

QCoro::Task<> DesktopKeyProtector::deleteSecret(QString name)
{
    JobPtr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    job->setKey(name);
    co_await m_scope(runJob(std::move(job), m_timeout));
}

void DesktopKeyProtector::writeKeyFile(const QByteArray &id, const QByteArray &key) const
{
    QDir().mkpath(QFileInfo(m_keyFilePath).absolutePath());
    const QByteArray target = QFile::encodeName(m_keyFilePath);
    const QByteArray temp = target + ".tmp";
    ::unlink(temp.constData());
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw StoreError(
            QStringLiteral("cannot create the key file: ") + QString::fromLocal8Bit(strerror(errno)));
    const QByteArray content = id + key;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::fchmod(fd, 0600);
    if (::close(fd) != 0 || !written || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        throw StoreError(QStringLiteral("cannot write the key file"));
    }
}

QByteArray DesktopKeyProtector::readKeyFile(const QByteArray &id) const
{
    QFile file(m_keyFilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists())
            throw StoreError(QStringLiteral("there is no key file"));
        // There, but not readable now: not the same as gone.
        throw StoreKeyUnavailable(QStringLiteral("cannot read the key file: ") + file.errorString());
    }
    if (file.permissions()
        & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
            | QFileDevice::WriteOther))
        throw StoreError(QStringLiteral("the key file can be read by other users"));
    const QByteArray content = file.read(idSize + StoreCipher::keySize + 1);
    if (content.size() != idSize + StoreCipher::keySize || content.left(idSize) != id)
        throw StoreError(QStringLiteral("the key file does not hold this store's key"));
    return content.mid(idSize);
}

} // namespace qv
