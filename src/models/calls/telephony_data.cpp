/*
 * Makes placeholder records and changed copies of what is known about a number; a copy starts from
 * the present fields, so whatever the changes omit is carried over.
 */
#include "models/calls/telephony_data.h"

namespace qv {

TelephonyData TelephonyData::dummy(const QString &name)
{
    Fields f;
    f.name = name;
    return TelephonyData(std::move(f));
}

TelephonyData TelephonyData::copyWith(const QString &name, const Changes &c) const
{
    Fields f = m_f;
    f.name = name;
    if (c.clientId)
        f.clientId = *c.clientId;
    // The optional is assigned whole; none means keep, so a known contact id cannot be cleared
    // this way.
    if (c.contactId)
        f.contactId = c.contactId;
    if (c.from)
        f.from = *c.from;
    if (c.organizations)
        f.organizations = c.organizations;
    if (c.to)
        f.to = *c.to;
    return TelephonyData(std::move(f));
}

bool TelephonyData::operator==(const TelephonyData &o) const
{
    return m_f.clientId == o.m_f.clientId && m_f.from == o.m_f.from && m_f.to == o.m_f.to
        && m_f.name == o.m_f.name && m_f.organizations == o.m_f.organizations
        && m_f.contactId == o.m_f.contactId;
}

} // namespace qv
