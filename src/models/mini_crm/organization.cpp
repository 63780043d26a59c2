/*
 * Converts a client's organisations between JSON and value objects, and joins their names into one
 * text. The list reader passes the single-organisation reader to readJsonList, and the list writer
 * calls the single writer per element, so the key layout is defined in one place.
 */
#include "models/mini_crm/organization.h"

#include "models/json_reader_extension.h"

#include <QStringList>

namespace qv {

Organization Organization::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("Organization"));
    Fields f;
    f.atType = r.requireString("@type");
    f.atId = r.requireString("@id");
    f.id = r.requireInt("id");
    f.projectId = r.requireInt("projectId");
    f.name = r.requireString("name");
    f.deleted = r.requireBool("deleted");
    // These two keys are checked for their kind only. Their values are not stored, so toJson()
    // does not write them back.
    requireTextOrNull(r, "externalId");
    requireTextOrNull(r, "origin");
    return Organization(std::move(f));
}

Json Organization::toJson() const
{
    return Json {
        { "@type", toStdString(m.atType) },
        { "@id", toStdString(m.atId) },
        { "id", m.id },
        { "projectId", m.projectId },
        { "name", toStdString(m.name) },
        { "deleted", m.deleted },
    };
}

Organizations Organizations::fromJson(const Json &list)
{
    if (!list.is_array())
        throw JsonReadError(QStringLiteral("Organizations"), QString(), QStringLiteral("is not a list"));
    return Organizations(readJsonList<Organization>(list, &Organization::fromJson));
}

Json Organizations::toJson() const
{
    // Starting from an explicit array makes an empty list come out as []; a default-constructed
    // Json would be null.
    Json out = Json::array();
    for (const auto &organization : m_list)
        out.push_back(organization.toJson());
    return out;
}

QString Organizations::getNames() const
{
    QStringList names;
    names.reserve(m_list.size());
    for (const auto &organization : m_list)
        names.append(organization.name());
    return names.join(QLatin1String(", "));
}

} // namespace qv
