/*
 * Reads the CRM data of a call or dialogue from JSON, writes it back, merges newer data into it
 * and derives display texts. fromJson and copyWith both fill a plain Fields and wrap it at the
 * end, so merging gives a new object and leaves the current one as it was. toJson writes the keys
 * that fromJson looks for first, which lets its output be read back.
 */
#include "models/crm/crm_call_data.h"

#include "models/json_reader_extension.h"

#include <QRegularExpression>

namespace qv {

namespace {

/// The first of the keys whose value is present and not null, as text; "" when none.
QString firstText(const JsonReader &r, const char *key, const char *fallbackKey)
{
    // An empty text under the first key still counts as a value: it is returned, and the fallback
    // key isn't consulted.
    if (r.hasValue(key))
        return r.requireString(key);
    return r.optString(fallbackKey);
}

} // namespace

CRMCallData CRMCallData::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("CRMCallData"));
    Fields f;
    f.id = r.optNullableInt("id");
    f.firstName = firstText(r, "firstName", "fullName");
    f.lastName = r.optString("lastName");
    f.patronymic = r.optString("patronymic");
    f.contactLink = firstText(r, "contact", "contactLink");
    f.dealLink = firstText(r, "deal", "dealLink");
    f.leadLink = firstText(r, "lead", "leadLink");
    f.integrationIsActive = r.optBool("integrationIsActive");
    f.crmDataIsPresent = r.optBool("crmDataIsPresent");
    // A missing or null list leaves the organisations empty instead of failing the read.
    if (r.hasValue("organizations"))
        f.organizations
            = readJsonList<Organization>(r.requireArray("organizations"), &Organization::fromJson);
    return CRMCallData(std::move(f));
}

Json CRMCallData::toJson() const
{
    Json organizations = Json::array();
    for (const auto &organization : m.organizations)
        organizations.push_back(organization.toJson());
    // A missing id is written as null, while missing texts are written as "".
    return Json {
        { "id", m.id ? Json(*m.id) : Json() },
        { "firstName", toStdString(m.firstName) },
        { "lastName", toStdString(m.lastName) },
        { "patronymic", toStdString(m.patronymic) },
        { "contact", toStdString(m.contactLink) },
        { "deal", toStdString(m.dealLink) },
        { "lead", toStdString(m.leadLink) },
        { "integrationIsActive", m.integrationIsActive },
        { "crmDataIsPresent", m.crmDataIsPresent },
        { "organizations", std::move(organizations) },
    };
}

CRMCallData CRMCallData::copyWith(const QString &contactLink, const QString &dealLink,
    const QString &leadLink, const std::optional<QString> &firstName, const std::optional<QString> &lastName,
    const std::optional<QString> &patronymic, std::optional<bool> integrationIsActive,
    std::optional<bool> crmDataIsPresent) const
{
    // No text and empty text both keep the current value, so a merge can't clear a field: "Ann"
    // merged with "" stays "Ann".
    const auto merged = [](const QString &current, const std::optional<QString> &incoming) {
        return incoming && !incoming->isEmpty() ? *incoming : current;
    };
    Fields f = m;
    f.contactLink = merged(m.contactLink, contactLink);
    f.dealLink = merged(m.dealLink, dealLink);
    f.leadLink = merged(m.leadLink, leadLink);
    f.firstName = merged(m.firstName, firstName);
    f.lastName = merged(m.lastName, lastName);
    f.patronymic = merged(m.patronymic, patronymic);
    // Unlike the texts, a given false does replace a current true; only a flag that isn't given
    // keeps the old value.
    f.integrationIsActive = integrationIsActive.value_or(m.integrationIsActive);
    f.crmDataIsPresent = crmDataIsPresent.value_or(m.crmDataIsPresent);
    return CRMCallData(std::move(f));
}

std::optional<QString> CRMCallData::getClientName() const
{
    // A field holding only blanks passes this test, and the result is then a present but empty
    // text.
    if (m.firstName.isEmpty() && m.patronymic.isEmpty() && m.lastName.isEmpty())
        return std::nullopt;
    static const QRegularExpression blanks(QStringLiteral(" +"));
    // Empty parts leave surplus blanks, which the next steps remove: "Ann", "" and "Lee" join to
    // "Ann  Lee" and collapse to "Ann Lee"; a lone last name gives "  Lee", then " Lee", then
    // "Lee".
    QString name = m.firstName + u' ' + m.patronymic + u' ' + m.lastName;
    name.replace(blanks, QStringLiteral(" "));
    // Trim blanks only, as the name may hold other white space on purpose.
    qsizetype start = 0;
    qsizetype end = name.size();
    // Testing the bounds first keeps at() in range when the name is all blanks.
    while (start < end && name.at(start) == u' ')
        ++start;
    while (end > start && name.at(end - 1) == u' ')
        --end;
    return name.mid(start, end - start);
}

QString CRMCallData::getOrganizationsNames() const
{
    return Organizations(m.organizations).getNames();
}

} // namespace qv
