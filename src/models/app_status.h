#pragma once

// The agent's presence status and the small enumerations around it.

#include "models/enum_names.h"
#include "models/json.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace qv {

/// How long a do-not-disturb status lasts; stored by name.
enum class DndTimerValue { oneHour, oneDay, unlimited };

template<> struct EnumNames<DndTimerValue>
{
    static constexpr const char *type = "DndTimerValue";
    static constexpr std::array<const char *, 3> names { "oneHour", "oneDay", "unlimited" };
};

/// The local time at which a status with this timer ends when it starts at `now`:
/// one hour or one day later; none for `unlimited`.
std::optional<QDateTime> dndTimerUntil(
    DndTimerValue value, const QDateTime &now = QDateTime::currentDateTime());

/// Who changed the agent's status on the service: an administrator, the service itself or
/// this program. The service's texts are "manager", "auto" and "app".
enum class ChangeStatusInitiator { manager, auto_, app };

template<> struct EnumNames<ChangeStatusInitiator>
{
    static constexpr const char *type = "ChangeStatusInitiator";
    static constexpr std::array<const char *, 3> names { "manager", "auto", "app" };
};

/// The initiator for the service's text, or none for any other text.
std::optional<ChangeStatusInitiator> changeStatusInitiatorFromText(const QString &text);

/// Why the agent is signed out; the value name is what the sign-out logs and sends.
enum class LogoutInitiator {
    user,
    sipConflict,
    userNotFound,
    unauthorized,
    notFound,
    httpConflict,
    tooManyRequests,
    authError,
    refreshFailed,
};

template<> struct EnumNames<LogoutInitiator>
{
    static constexpr const char *type = "LogoutInitiator";
    static constexpr std::array<const char *, 9> names { "user", "sipConflict", "userNotFound",
        "unauthorized", "notFound", "httpConflict", "tooManyRequests", "authError", "refreshFailed" };
};

/**
 * @brief The agent's presence status: one of the four fixed statuses or a custom one.
 *
 * Fixed: online (id 0), do not disturb for one hour (1), for one day (2), without limit (3).
 * Custom statuses (id 4 and above) are the project's own absences; their colour follows
 * their timer and is never stored. Equality over id, name, colour and timer.
 */
class AppStatus
{
    Q_GADGET
    Q_PROPERTY(qint64 id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QColor color READ qColor CONSTANT)
    Q_PROPERTY(bool isCustom READ isCustom CONSTANT)
    Q_PROPERTY(bool isOnline READ isOnline CONSTANT)

public:
    enum class Kind { online, dnd1h, dnd1d, dnd, custom };

    static constexpr quint32 greenColor = 0xFF4BAE50;
    static constexpr quint32 orangeColor = 0xFFF2934A;
    static constexpr quint32 amberColor = 0xFFF2BD4A;
    static constexpr quint32 redColor = 0xFFEB5757;

    /// The online status.
    AppStatus();

    static AppStatus onlineStatus();
    static AppStatus dnd1hStatus();
    static AppStatus dnd1dStatus();
    static AppStatus dndStatus();
    /// A project-defined status; its colour is derived from the timer.
    static AppStatus customStatus(qint64 id, const QString &name, std::optional<DndTimerValue> dndTimerValue);
    /// The fixed status with this id (0 to 3), or none.
    static std::optional<AppStatus> fixedStatus(qint64 id);

    /// Reads the stored status; never fails: anything unreadable gives the online status.
    static AppStatus fromJson(const Json &json) noexcept;
    /// Reads one item of the service's custom-status list ("id", "title", "dndTimerValue");
    /// throws JsonReadError for a missing id or title or an unknown timer name.
    static AppStatus customFromJson(const Json &json);
    /// {"id", "name", "dndTimerValue": name or null}
    Json toJson() const;

    Kind kind() const { return m_kind; }
    bool isCustom() const { return m_kind == Kind::custom; }
    bool isOnline() const { return m_kind == Kind::online; }
    qint64 id() const { return m_id; }
    const QString &name() const { return m_name; }
    quint32 color() const { return m_color; }
    QColor qColor() const { return QColor::fromRgba(m_color); }
    std::optional<DndTimerValue> dndTimerValue() const { return m_dndTimerValue; }

    /// For a custom status: the same id with the given name and/or timer (an omitted input
    /// keeps the current value), colour derived again. A fixed status is returned unchanged.
    AppStatus copyWithCustom(const std::optional<QString> &name,
        const std::optional<DndTimerValue> &dndTimerValue = std::nullopt) const;
    /// The fixed status with the same timer: one hour, one day, or do not disturb without limit.
    AppStatus regularStatusEquivalent() const;

    /// "AppStatus(id, name)" for log lines.
    QString toString() const;

    bool operator==(const AppStatus &other) const;

    static quint32 colorForTimer(std::optional<DndTimerValue> value);

private:
    AppStatus(Kind kind, qint64 id, QString name, std::optional<DndTimerValue> timer);

    Kind m_kind = Kind::online;
    qint64 m_id = 0;
    QString m_name;
    quint32 m_color = greenColor;
    std::optional<DndTimerValue> m_dndTimerValue;
};

} // namespace qv
