#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>

class QDBusObjectPath;
class QDBusServiceWatcher;

namespace qv {

/**
 * @brief What the desktop's Secret Service says about the items the store's key is kept
 * in, asked without ever making it show a prompt, and when it is worth asking again.
 */
class SecretServiceItems : public QObject
{
    Q_OBJECT

public:
    /// Where an item stands.
    enum class State {
        unlocked, ///< there, and readable without a prompt
        locked, ///< there, in a locked collection
        absent, ///< the Secret Service answers and holds no such item
        notRunning, ///< nothing owns the Secret Service's name on the session bus
        noAnswer, ///< no answer in time, an error, or no session bus to ask on
    };

    explicit SecretServiceItems(QObject *parent = nullptr);

    /// The item that QtKeychain keeps for `service` and `key`.
    static QCoro::Task<State> find(QString service, QString key, std::chrono::milliseconds timeout);

    /// Starts watching the session bus; changed() follows. Idempotent.
    void watch();

Q_SIGNALS:
    /// The Secret Service appeared on the bus, or one of its collections changed (was
    /// unlocked, locked, created): an item may be readable now.
    void changed();

private Q_SLOTS:
    void onCollectionChanged(const QDBusObjectPath &collection);

private:
    QDBusServiceWatcher *m_watcher = nullptr;
};

} // namespace qv
