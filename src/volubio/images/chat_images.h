#pragma once

#include "services/network/reply_limits.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qv {

/**
 * @brief Where the chat view takes a picture from, as QML sees it.
 *
 * Made once per QML engine; making it installs the network image provider into that
 * engine, so any view that asks for a source has the provider behind it.
 */
class ChatImages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static ChatImages *create(QQmlEngine *engine, QJSEngine *);

    /// Adds the image providers to `engine` unless it has them.
    static void install(QQmlEngine *engine);
    /// Where later-installed providers keep their disk cache (tests use a folder of their own).
    static void setCacheDirectory(const QString &directory);
    /// The download limits of later-installed providers (tests shorten the deadline).
    static void setDownloadLimits(const ReplyLimits &limits);

    /**
     * The image source of a media address: "http…" through the disk-cached network
     * provider, "assets…" from the packaged resources, anything else a local file path.
     * An empty address gives an empty source.
     */
    static QUrl sourceFor(const QString &address);
    // Members, not static: QML makes the singleton (and so installs the providers) only
    // when it calls through an instance.
    Q_INVOKABLE QUrl source(const QString &address) const { return sourceFor(address); }

    /// The image source of picture bytes held in memory (dropped image data).
    static QUrl memorySource(const QByteArray &bytes);

    /// A picture the chat draws as a picture: false for svg, ico, psd and tiff names.
    /// A source made elsewhere (a file's preview), passed through so that the providers are
    /// installed before it is loaded.
    Q_INVOKABLE QUrl picture(const QUrl &source) const { return source; }

    /// What a picture that could not be shown tells the agent: that it did not arrive in
    /// time (its server never answered or answered too slowly), or that it cannot be shown.
    static QString failureTextFor(const QString &address);
    Q_INVOKABLE QString failureText(const QString &address) const { return failureTextFor(address); }

    static bool isRenderImageName(const QString &fileName);
    Q_INVOKABLE bool isRenderImage(const QString &fileName) const { return isRenderImageName(fileName); }

private:
    // Not default-constructible from outside: Qt 6.4 would make the singleton with this
    // constructor and skip create(), leaving the engine without the providers.
    ChatImages() = default;
};

} // namespace qv
