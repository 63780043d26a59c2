#include "data_providers/store_data_providers/local_storages/key_protector.h"

#include "app/app_logs.h"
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

// Starts the job and waits for it to finish; false on time-out. A job that has not finished
// cannot be deleted (the keyring's late answer would reach a deleted job, for example when
// the user answers the keyring's own password prompt after the time-out): it is handed over
// to delete itself when it finishes, and `job` is empty afterwards.
template<class J> QCoro::Task<bool> runJob(JobPtr<J> &job, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    auto finished = qCoro(job.get(), &QKeychain::Job::finished, timeout);
    job->start();
    const auto result = co_await std::move(finished);
    if (result.has_value())
        co_return true;
    job->setAutoDelete(true);
    job.release();
    co_return false;
}

} // namespace

KeyProtector::~KeyProtector() = default;

QCoro::Task<> KeyProtector::forget(QByteArray)
{
    co_return;
}

DesktopKeyProtector::DesktopKeyProtector(
    QString keyFilePath, QString service, std::chrono::milliseconds timeout)
    : m_keyFilePath(std::move(keyFilePath))
    , m_service(std::move(service))
    , m_timeout(timeout)
{ }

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
    if (co_await writeSecret(itemName(id), key)) {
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
    if (stored.size() != referenceMarker.size() + 1 + idSize || !stored.startsWith(referenceMarker))
        throw StoreError(QStringLiteral("the key entry is not a key reference"));
    const char kind = stored.at(referenceMarker.size());
    const QByteArray id = stored.right(idSize);
    if (kind == kindSecretService)
        co_return co_await readSecret(itemName(id));
    if (kind == kindKeyFile)
        co_return readKeyFile(id);
    throw StoreError(QStringLiteral("the key reference has an unknown kind"));
}

QCoro::Task<> DesktopKeyProtector::forget(QByteArray stored)
{
    if (stored.size() != referenceMarker.size() + 1 + idSize || !stored.startsWith(referenceMarker))
        co_return;
    const char kind = stored.at(referenceMarker.size());
    const QByteArray id = stored.right(idSize);
    if (kind == kindSecretService) {
        co_await deleteSecret(itemName(id));
    } else if (kind == kindKeyFile) {
        try {
            if (readKeyFile(id).size() == StoreCipher::keySize)
                QFile::remove(m_keyFilePath);
        } catch (const std::exception &) {
            // Another store's key file, or none: leave it.
        }
    }
}

QCoro::Task<bool> DesktopKeyProtector::writeSecret(QString name, QByteArray key)
{
    JobPtr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
    job->setKey(name);
    job->setBinaryData(key);
    if (!co_await runJob(job, m_timeout)) {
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
    if (!co_await runJob(job, m_timeout))
        throw StoreError(QStringLiteral("the Secret Service did not answer in time"));
    if (job->error() != QKeychain::NoError)
        throw StoreError(QStringLiteral("Secret Service: ") + job->errorString());
    co_return job->binaryData();
}

QCoro::Task<> DesktopKeyProtector::deleteSecret(QString name)
{
    JobPtr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    job->setKey(name);
    co_await runJob(job, m_timeout);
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
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("cannot read the key file: ") + file.errorString());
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
