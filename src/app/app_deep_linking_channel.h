#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace qv {

/**
 * @brief The platform's link stream on Linux: links from the command line and from later
 * launches of the program.
 *
 * The first instance listens on a local socket that only its user can reach (in
 * XDG_RUNTIME_DIR); a later launch with a link hands the link over that socket and exits.
 * One link per line, UTF-8, at most `maxLinkLength` bytes.
 */
class AppDeepLinkingChannel : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxLinkLength = 8192;

    explicit AppDeepLinkingChannel(QString socketName = defaultSocketName(), QObject *parent = nullptr);
    ~AppDeepLinkingChannel() override;

    /// The socket of this user's running instance.
    static QString defaultSocketName();
    /// The links among command-line arguments (anything with a scheme of the program's).
    static QStringList linksFromArguments(const QStringList &arguments);

    /**
     * For main(): when the command line holds links and an instance of this user already
     * runs, hands the links to it and answers true (this process then exits).
     */
    static bool handOverToRunningInstance(const QStringList &arguments);

    /// Sends the links to a running instance; false when none listens (within `timeoutMs`).
    static bool handOver(const QString &socketName, const QStringList &links, int timeoutMs = 3000);

    /// Starts listening; false when another instance already listens or the socket fails.
    bool listen();
    bool isListening() const { return m_server.isListening(); }
    const QString &socketName() const { return m_socketName; }

    /// Links to deliver as soon as the stream is subscribed to (the start-up link).
    void setInitialLinks(const QStringList &links) { m_initial = links; }
    QStringList takeInitialLinks();

Q_SIGNALS:
    void linkReceived(const QUrl &link);

private:
    void onNewConnection();

    QString m_socketName;
    QLocalServer m_server;
    QStringList m_initial;
};

} // namespace qv
