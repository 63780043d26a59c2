#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QLocalSocket;

namespace qv {

/**
 * @brief The platform's link stream on Linux: links from the command line and from later
 * launches of the program.
 *
 * The first instance listens on a local socket in a folder that only its user can enter
 * (XDG_RUNTIME_DIR, or else a private folder of its own in the temporary folder, or, when
 * another user made that one first, a private folder in the user's cache folder); a later
 * launch with a link hands the link over that socket and exits. Both ends check that the
 * other is a process of the same user before a link passes (a link may carry a sign-in
 * code). One link per line, UTF-8, at most `maxLinkLength` bytes; the listener confirms
 * each link it took with a line "ok", and the sender counts a link as delivered only then.
 *
 * Links are kept until the program takes them (startDelivery()): those of its own command
 * line first, then those handed over while it was starting, in the order they came.
 */
class AppDeepLinkingChannel : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxLinkLength = 8192;
    /// Links kept before delivery starts; more are refused (their sender learns it).
    static constexpr int maxKeptLinks = 64;

    explicit AppDeepLinkingChannel(QString socketName = defaultSocketName(), QObject *parent = nullptr);
    ~AppDeepLinkingChannel() override;

    /// The socket of this user's running instance; empty when no private folder can be had
    /// (logged).
    static QString defaultSocketName();
    /// The links among command-line arguments (anything with a scheme of the program's).
    static QStringList linksFromArguments(const QStringList &arguments);

    /**
     * For main(): when the command line holds links and an instance of this user already
     * runs, hands the links to it and answers true (this process then exits).
     */
    static bool handOverToRunningInstance(const QStringList &arguments);

    /// Sends the links to a running instance of this user; true once it confirmed every one
    /// (within `timeoutMs`). False when none listens, the listener is another user's process
    /// or it does not confirm.
    static bool handOver(const QString &socketName, const QStringList &links, int timeoutMs = 3000);

    /// Starts listening; false when another instance already listens or the socket fails.
    bool listen();
    bool isListening() const { return m_server.isListening(); }
    const QString &socketName() const { return m_socketName; }

    /// Links to deliver first (the start-up link of the command line).
    void setInitialLinks(const QStringList &links);
    /// The links kept so far, in order; from now on every link goes out by linkReceived
    /// as it arrives.
    QStringList startDelivery();
    bool isDelivering() const { return m_delivering; }
    int keptCount() const { return int(m_kept.size()); }

Q_SIGNALS:
    void linkReceived(const QUrl &link);

private:
    void onNewConnection();
    void readLinks(QLocalSocket *socket);
    bool take(const QString &link);

    QString m_socketName;
    QLocalServer m_server;
    QStringList m_kept;
    bool m_delivering = false;
};

} // namespace qv
