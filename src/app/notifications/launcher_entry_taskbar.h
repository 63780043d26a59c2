#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace qv {

/**
 * @brief The counter badge on the program's launcher button, through the launcher-entry
 * signal that docks read on GNOME and KDE (com.canonical.Unity.LauncherEntry.Update).
 *
 * A count of 1 or more shows that count; 0 or less shows an attention mark without a
 * number; clearing hides both.
 */
class LauncherEntryTaskbar : public QObject
{
    Q_OBJECT

public:
    static inline const QString appUri = QStringLiteral("application://quorvanta-telvano.desktop");
    static inline const QString objectPath = QStringLiteral("/com/canonical/unity/launcherentry/telvano");

    explicit LauncherEntryTaskbar(
        QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    void setNotificationNumber(int number);
    void setNotification();
    void clearNotification();

private:
    bool update(const QVariantMap &properties);

    QDBusConnection m_bus;
};

} // namespace qv
