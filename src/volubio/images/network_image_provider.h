#pragma once

#include "services/network/reply_limits.h"

#include <QQuickAsyncImageProvider>
#include <QString>

namespace qv {

/**
 * @brief Pictures from the network for QML, kept in a disk cache so a chat shows the
 * pictures it showed before without fetching them again.
 *
 * The id of a request is the http(s) address in unpadded base64url ("image://netimage/<id>"),
 * which survives the URL handling of the image loader unchanged.
 * Requests run on the QML image reader's thread, which owns one network access manager
 * and its disk cache. Anything that is not a picture, too large, or fails to arrive ends
 * the response with an error text, so `Image.status` becomes `Image.Error`; so does a
 * picture still not whole when its download's deadline passes (a server that never answers
 * or trickles).
 */
class NetworkImageProvider : public QQuickAsyncImageProvider
{
public:
    static constexpr const char *providerId = "netimage";
    /// The largest body accepted; a larger answer is cut off and reported as an error.
    static constexpr qint64 maxBytes = 32LL * 1024 * 1024;
    /// The limits of one download: connected within 20 s, no 30 s without a byte, and the
    /// whole picture within a minute however steadily it comes.
    static constexpr ReplyLimits defaultLimits { std::chrono::milliseconds(20'000),
        std::chrono::milliseconds(30'000), std::chrono::milliseconds(60'000), maxBytes };
    static constexpr qint64 cacheBytes = 200LL * 1024 * 1024;

    /// `cacheDirectory`: where the disk cache lives (made when missing).
    explicit NetworkImageProvider(QString cacheDirectory, ReplyLimits limits = defaultLimits);

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    /// The request id of an address, and back (empty when the id is not one).
    static QByteArray encodeId(const QString &address);
    static QString decodeId(const QString &id);

    /// The default cache folder: "images" in the application's cache location.
    static QString defaultCacheDirectory();

    /// Why the last download of `address` failed, as far as the agent needs to know.
    enum class Failure { none, failed, tooSlow };
    /// Safe from any thread (the downloads run on the image reader's); recorded before the
    /// response reports its end, so the view that sees the error finds the reason.
    static Failure lastFailure(const QString &address);

private:
    QString m_cacheDirectory;
    ReplyLimits m_limits;
};

} // namespace qv
