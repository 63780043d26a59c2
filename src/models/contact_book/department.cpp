/*
 * Converts a department to and from JSON under the same four keys, so what toJson writes has the
 * shape fromJson reads.
 */
#include "models/contact_book/department.h"

#include "services/helpers/str_helper.h"

namespace qv {

Department Department::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("Department"));
    // The order must follow the constructor's parameters; all are texts, so a swap would still
    // compile.
    return { r.requireString("id"), r.requireString("name"), r.requireString("project_id"),
        r.requireString("extension_number") };
}

Json Department::toJson() const
{
    return Json {
        { "id", toStdString(m_id) },
        { "name", toStdString(m_name) },
        { "project_id", toStdString(m_projectId) },
        { "extension_number", toStdString(m_extensionNumber) },
    };
}

QString Department::initials() const
{
    return StrHelper::getInitials(m_name);
}

} // namespace qv
