#pragma once

#include "support/dbus_session.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>

namespace qv::test {

/// Locks the login keyring of the Secret Service on the bus at `busAddress` (no prompt is
/// needed to lock).
bool lockKeyring(const QString &busAddress, QString *error = nullptr);
/// Unlocks it with its password, without a prompt (gnome-keyring's own test interface).
bool unlockKeyring(const QString &busAddress, const QByteArray &password, QString *error = nullptr);

/**
 * @brief Stands in for the desktop's keyring prompter on a private bus: gnome-keyring asks
 * it to show its password prompt when a locked keyring is used.
 *
 * `waits`: the prompt stays on screen, unanswered, until refuseWaiting() (the user cancels
 * it). `refuses`: the prompt is cancelled at once.
 */
class FakeKeyringPrompter : public QDBusVirtualObject
{
public:
    enum class Mode { waits, refuses };

    explicit FakeKeyringPrompter(Mode mode);
    ~FakeKeyringPrompter() override;

    /// Takes the prompter's name on `bus`.
    bool start(const DBusSession &bus, QString *error = nullptr);
    void stop();

    void setMode(Mode mode) { m_mode = mode; }
    /// Cancels every prompt that waits.
    void refuseWaiting();
    /// How many prompts the keyring asked for.
    int prompts() const { return m_prompts; }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    Mode m_mode;
    int m_prompts = 0;
    QString m_connectionName;
    QList<QDBusMessage> m_waiting;
};

} // namespace qv::test
