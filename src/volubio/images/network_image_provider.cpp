/*
 * Loads web pictures for QML asynchronously, with a disk cache and limits on each download.
 * requestImageResponse() decodes the id into an address and returns either a response that only
 * reports an error or one that starts the download. When the reply finishes, onFinished() decodes
 * the picture or settles the error text, records the outcome by address, and only then emits
 * finished(). Network managers are kept per thread, while the record of failures is shared by all
 * threads behind a mutex.
 */
#include "volubio/images/network_image_provider.h"

#include "services/network/reply_limits.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPointer>
#include <QQuickTextureFactory>
#include <QStandardPaths>
#include <QThreadStorage>
#include <QUrl>

namespace qv {
namespace {

// One manager per reader thread: a manager and its cache must stay on the thread that made them.
struct ThreadNetwork
{
    QHash<QString, QNetworkAccessManager *> managers; // by cache folder
    ~ThreadNetwork() { qDeleteAll(managers); }
};

// QThreadStorage deletes a thread's ThreadNetwork when that thread ends, and its destructor takes
// the managers along.
QThreadStorage<ThreadNetwork *> s_network;

// The reasons of the latest failures by address, for the views; few, and dropped on success.
struct Failures
{
    QMutex mutex;
    QHash<QString, NetworkImageProvider::Failure> byAddress;
};

Failures &failures()
{
    static Failures f;
    return f;
}

void recordFailure(const QString &address, NetworkImageProvider::Failure failure)
{
    Failures &f = failures();
    const QMutexLocker lock(&f.mutex);
    if (failure == NetworkImageProvider::Failure::none) {
        f.byAddress.remove(address);
        return;
    }
    // At 512 addresses the whole record is emptied, not just the oldest entry; lastFailure() then
    // answers none for the addresses dropped.
    if (f.byAddress.size() >= 512)
        f.byAddress.clear();
    f.byAddress.insert(address, failure);
}

QNetworkAccessManager *managerFor(const QString &cacheDirectory)
{
    if (!s_network.hasLocalData())
        s_network.setLocalData(new ThreadNetwork);
    ThreadNetwork *network = s_network.localData();
    // A reference into the hash: a folder not seen before yields a null slot, and the assignment
    // below fills it for the next request.
    QNetworkAccessManager *&manager = network->managers[cacheDirectory];
    if (!manager) {
        manager = new QNetworkAccessManager;
        auto *cache = new QNetworkDiskCache(manager);
        QDir().mkpath(cacheDirectory);
        cache->setCacheDirectory(cacheDirectory);
        cache->setMaximumCacheSize(NetworkImageProvider::cacheBytes);
        manager->setCache(cache);
    }
    return manager;
}

class NetworkImageResponse : public QQuickImageResponse
{
public:
    NetworkImageResponse(
        QNetworkAccessManager *manager, const QUrl &url, QSize requestedSize, const ReplyLimits &limits)
        : m_address(url.toString())
        , m_requestedSize(requestedSize)
    {
        QNetworkRequest request(url);
        // A cached copy is preferred to the network, even one that may be stale.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        // Redirects are followed, but not from https down to http.
        request.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        // Zero turns off Qt's own transfer timeout, leaving the deadline to the watch set up
        // below.
        request.setTransferTimeout(0);
        m_reply = manager->get(request);
        // The response owns the reply, so a reply still alive is deleted along with it.
        m_reply->setParent(this);
        // A server that accepts and then never answers, or answers a byte at a time, does not
        // hold the picture (and the reader thread's slot) for longer than the deadline.
        m_limits = ReplyLimitWatch::watch(m_reply, limits);
        connect(m_reply, &QNetworkReply::finished, this, &NetworkImageResponse::onFinished);
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }
    void cancel() override
    {
        // Aborting makes the reply emit finished, so a cancelled load still runs onFinished() and
        // reports its end, which the engine waits for.
        if (m_reply && m_reply->isRunning())
            m_reply->abort();
    }

private:
    void onFinished()
    {
        // The watch's verdict comes first, as the reply's own error would not tell which limit was
        // passed.
        const auto abandoned = m_limits->abandoned();
        const bool tooSlow = abandoned && *abandoned != ReplyLimitWatch::Passed::size;
        if (abandoned) {
            m_error = tooSlow
                ? QStringLiteral("The picture did not arrive in time (%1)").arg(m_limits->reason())
                : QStringLiteral("The picture is larger than %1 bytes").arg(NetworkImageProvider::maxBytes);
        }
        if (m_error.isEmpty() && m_reply->error() != QNetworkReply::NoError)
            m_error = m_reply->errorString();
        if (m_error.isEmpty()) {
            QByteArray body = m_reply->readAll();
            QBuffer buffer(&body);
            QImageReader reader(&buffer);
            reader.setAutoTransform(true);
            if (m_requestedSize.isValid() && reader.size().isValid())
                reader.setScaledSize(reader.size().scaled(m_requestedSize, Qt::KeepAspectRatioByExpanding));
            m_image = reader.read();
            if (m_image.isNull())
                m_error = QStringLiteral("Not a picture: %1").arg(reader.errorString());
        }
        using Failure = NetworkImageProvider::Failure;
        // Recorded before finished() goes out, so a view that reacts to the signal finds the
        // reason through lastFailure().
        recordFailure(m_address,
            m_error.isEmpty() ? Failure::none
                : tooSlow     ? Failure::tooSlow
                              : Failure::failed);
        // This runs inside the reply's own signal, so the reply must not be deleted on the spot.
        m_reply->deleteLater();
        Q_EMIT finished();
    }

    QString m_address;
    QSize m_requestedSize;
    QNetworkReply *m_reply = nullptr;
    ReplyLimitWatch *m_limits = nullptr;
    QImage m_image;
    QString m_error;
};

class FailedImageResponse : public QQuickImageResponse
{
public:
    explicit FailedImageResponse(QString error)
        : m_error(std::move(error))
    {
        // The caller connects to `finished` after this returns: report on the next turn.
        QMetaObject::invokeMethod(this, &QQuickImageResponse::finished, Qt::QueuedConnection);
    }
    QQuickTextureFactory *textureFactory() const override { return nullptr; }
    QString errorString() const override { return m_error; }

private:
    QString m_error;
};

} // namespace

NetworkImageProvider::NetworkImageProvider(QString cacheDirectory, ReplyLimits limits)
    : m_cacheDirectory(std::move(cacheDirectory))
    , m_limits(limits)
{ }

QString NetworkImageProvider::defaultCacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

QByteArray NetworkImageProvider::encodeId(const QString &address)
{
    return address.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

NetworkImageProvider::Failure NetworkImageProvider::lastFailure(const QString &address)
{
    Failures &f = failures();
    const QMutexLocker lock(&f.mutex);
    // The address goes through the same QUrl parsing and printing as m_address, or the keys would
    // not match.
    return f.byAddress.value(QUrl(address, QUrl::StrictMode).toString(), Failure::none);
}

QString NetworkImageProvider::decodeId(const QString &id)
{
    // A malformed id yields an empty string, which requestImageResponse() turns away because it
    // has no host.
    const auto decoded = QByteArray::fromBase64Encoding(
        id.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? QString::fromUtf8(*decoded) : QString();
}

QQuickImageResponse *NetworkImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    const QUrl url(decodeId(id), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return new FailedImageResponse(QStringLiteral("Not a web address: %1").arg(id));
    return new NetworkImageResponse(managerFor(m_cacheDirectory), url, requestedSize, m_limits);
}

} // namespace qv
