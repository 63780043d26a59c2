/*
 * Reads staff records from JSON, writes them back and gives the presence text. Employee::fromJson
 * drives the reading: it hands the nested objects to EmployeeContacts and StatusData, and
 * EmployeeContacts passes each list entry to EmployeeContact. Strictness differs by part: an
 * unrecognised contact type is reported as a failure, while an unrecognised presence type becomes
 * uncertain. Writing follows the same nesting in reverse.
 */
#include "models/contact_book/employee.h"

#include "models/json_reader_extension.h"
#include "services/helpers/str_helper.h"

#include <QCoreApplication>

namespace qv {

namespace {

Json contactList(const QList<EmployeeContact> &list)
{
    // Starts as an array so that an empty list is written as [] and not as null.
    Json out = Json::array();
    for (const auto &contact : list)
        out.push_back(contact.toJson());
    return out;
}

} // namespace

EmployeeContact EmployeeContact::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("EmployeeContact"));
    const QString typeName = r.requireString("type");
    const auto type = enumFromName<EmployeeContactType>(typeName);
    // The name "unknown" is itself a valid type and passes; only names outside the enum fail. The
    // type is dereferenced below, so fail must not return.
    if (!type)
        r.fail("type", QStringLiteral("names no contact type: ") + typeName);
    return { *type, r.requireString("direction") };
}

Json EmployeeContact::toJson() const
{
    return Json { { "type", toStdString(enumName(m_type)) }, { "direction", toStdString(m_direction) } };
}

EmployeeContacts EmployeeContacts::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("EmployeeContacts"));
    return { readJsonList<EmployeeContact>(r.requireArray("main"), &EmployeeContact::fromJson),
        readJsonList<EmployeeContact>(r.requireArray("additional"), &EmployeeContact::fromJson) };
}

Json EmployeeContacts::toJson() const
{
    return Json { { "main", contactList(m_main) }, { "additional", contactList(m_additional) } };
}

StatusData StatusData::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("StatusData"));
    const Json &type = r.value("type");
    // The type is checked before get_ref, which needs a stored string; a number or null therefore
    // reads as uncertain instead of raising an error.
    const StatusDataType statusType = type.is_string()
        ? enumFromName<StatusDataType>(std::string_view(type.get_ref<const std::string &>()))
              .value_or(StatusDataType::uncertain)
        : StatusDataType::uncertain;
    return { statusType, r.optNullableString("customStatusId"), r.optNullableString("customStatusTitle"),
        r.optNullableString("updatedAt") };
}

Json StatusData::toJson() const
{
    return Json {
        { "type", toStdString(enumName(m_type)) },
        { "customStatusId", optionalText(m_customStatusId) },
        { "customStatusTitle", optionalText(m_customStatusTitle) },
        { "updatedAt", optionalText(m_updatedAt) },
    };
}

std::optional<QString> StatusData::title() const
{
    // There is no default case, so a compiler can warn when a new presence type lacks a text here.
    switch (m_type) {
    case StatusDataType::online:
        return QCoreApplication::translate("qv", "Online");
    case StatusDataType::offline:
        return QCoreApplication::translate("qv", "Offline");
    case StatusDataType::speaking:
        return QCoreApplication::translate("qv", "Speaking");
    case StatusDataType::doNotDisturb:
        // This title comes from the data and is shown as received, without translation.
        return m_customStatusTitle;
    case StatusDataType::uncertain:
        return QCoreApplication::translate("qv", "Probably online");
    }
    return std::nullopt;
}

Employee Employee::fromJson(const Json &json, qint64 currentStaffId)
{
    const JsonReader r(json, QStringLiteral("Employee"));
    Fields f;
    f.staffId = r.requireString("staffId");
    // JSON carries the status as a boolean: true is online, false is offline.
    f.status = r.requireBool("status") ? EmployeeStatus::online : EmployeeStatus::offline;
    f.fio = r.requireString("fio");
    f.email = r.requireString("email");
    f.veskId = r.optNullableString("veskId");
    f.extensionNumber = r.requireString("extensionNumber");
    f.directions = EmployeeContacts::fromJson(r.requireObject("directions"));
    // Department ids are taken in their text form; the service sends texts.
    for (const Json &id : r.requireArray("departments"))
        f.departments.append(jsonTextForm(id));
    // Compared as text, so staff id "42" matches 42 but "042" does not.
    f.isCurrentUser = f.staffId == QString::number(currentStaffId);
    // Presence is optional; without it statusData stays none, which differs from a present but
    // uncertain one.
    if (r.hasValue("statusData"))
        f.statusData = StatusData::fromJson(r.requireObject("statusData"));
    return Employee(std::move(f));
}

Json Employee::toJson() const
{
    Json departments = Json::array();
    for (const auto &id : m.departments)
        departments.push_back(toStdString(id));
    // isCurrentUser is not written: it depends on who is signed in, and fromJson works it out
    // again from currentStaffId.
    return Json {
        { "staffId", toStdString(m.staffId) },
        { "status", m.status == EmployeeStatus::online },
        { "fio", toStdString(m.fio) },
        { "email", toStdString(m.email) },
        { "veskId", optionalText(m.veskId) },
        { "extensionNumber", toStdString(m.extensionNumber) },
        { "directions", m.directions.toJson() },
        { "departments", std::move(departments) },
        { "statusData", m.statusData ? m.statusData->toJson() : Json() },
    };
}

QString Employee::initials() const
{
    return StrHelper::getInitials(m.fio);
}

} // namespace qv
