#pragma once

#include "models/enum_names_macro.h"
#include "models/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

enum class EmployeeStatus { online, offline };
enum class EmployeeContactType { sip, outerSip, phone, unknown };
enum class StatusDataType { online, offline, speaking, doNotDisturb, uncertain };

/// One contact direction of an employee: a SIP login, an outer SIP address or a number.
class EmployeeContact
{
public:
    EmployeeContact() = default;
    EmployeeContact(EmployeeContactType type, QString direction)
        : m_type(type)
        , m_direction(std::move(direction))
    { }

    /// "type" must be exactly one of the value names; "direction" is required text.
    static EmployeeContact fromJson(const Json &json);
    Json toJson() const;

    EmployeeContactType type() const { return m_type; }
    const QString &direction() const { return m_direction; }

    bool operator==(const EmployeeContact &) const = default;

private:
    EmployeeContactType m_type = EmployeeContactType::unknown;
    QString m_direction;
};

/// The main and additional contact directions of an employee.
class EmployeeContacts
{
public:
    EmployeeContacts() = default;
    EmployeeContacts(QList<EmployeeContact> main, QList<EmployeeContact> additional)
        : m_main(std::move(main))
        , m_additional(std::move(additional))
    { }

    static EmployeeContacts fromJson(const Json &json);
    Json toJson() const;

    const QList<EmployeeContact> &main() const { return m_main; }
    const QList<EmployeeContact> &additional() const { return m_additional; }

    bool operator==(const EmployeeContacts &) const = default;

private:
    QList<EmployeeContact> m_main;
    QList<EmployeeContact> m_additional;
};

/// An employee's live presence.
class StatusData
{
public:
    StatusData() = default;
    StatusData(StatusDataType type, std::optional<QString> customStatusId,
        std::optional<QString> customStatusTitle, std::optional<QString> updatedAt)
        : m_type(type)
        , m_customStatusId(std::move(customStatusId))
        , m_customStatusTitle(std::move(customStatusTitle))
        , m_updatedAt(std::move(updatedAt))
    { }

    /// A "type" that names no value (absent included) reads as uncertain.
    static StatusData fromJson(const Json &json);
    Json toJson() const;

    StatusDataType type() const { return m_type; }
    const std::optional<QString> &customStatusId() const { return m_customStatusId; }
    const std::optional<QString> &customStatusTitle() const { return m_customStatusTitle; }
    const std::optional<QString> &updatedAt() const { return m_updatedAt; }

    /// The presence text shown under an employee, translated; for doNotDisturb the
    /// custom status title (none when the service sent none).
    std::optional<QString> title() const;

    bool operator==(const StatusData &) const = default;

private:
    StatusDataType m_type = StatusDataType::uncertain;
    std::optional<QString> m_customStatusId;
    std::optional<QString> m_customStatusTitle;
    std::optional<QString> m_updatedAt;
};

/// One colleague of the project's staff list.
class Employee
{
public:
    struct Fields
    {
        QString staffId;
        EmployeeStatus status = EmployeeStatus::offline;
        QString fio;
        QString email;
        std::optional<QString> veskId;
        QString extensionNumber;
        EmployeeContacts directions;
        QStringList departments;
        bool isCurrentUser = false;
        std::optional<StatusData> statusData;
        bool operator==(const Fields &) const = default;
    };

    Employee() = default;
    explicit Employee(Fields fields)
        : m(std::move(fields))
    { }

    /// `currentStaffId` is the signed-in agent's staff id.
    static Employee fromJson(const Json &json, qint64 currentStaffId);
    Json toJson() const;

    const QString &staffId() const { return m.staffId; }
    EmployeeStatus status() const { return m.status; }
    const QString &fio() const { return m.fio; }
    const QString &email() const { return m.email; }
    const std::optional<QString> &veskId() const { return m.veskId; }
    const QString &extensionNumber() const { return m.extensionNumber; }
    const EmployeeContacts &directions() const { return m.directions; }
    const QStringList &departments() const { return m.departments; }
    bool isCurrentUser() const { return m.isCurrentUser; }
    const std::optional<StatusData> &statusData() const { return m.statusData; }

    QString initials() const;
    bool hasMainContacts() const { return !m.directions.main().isEmpty(); }
    bool hasAdditionalContacts() const { return !m.directions.additional().isEmpty(); }

    bool operator==(const Employee &) const = default;

private:
    Fields m;
};

} // namespace qv

QV_ENUM_NAMES(EmployeeStatus, "online", "offline")
QV_ENUM_NAMES(EmployeeContactType, "sip", "outerSip", "phone", "unknown")
QV_ENUM_NAMES(StatusDataType, "online", "offline", "speaking", "doNotDisturb", "uncertain")
