/*
 * Serves licence texts by row and opens or closes the licence pages through the navigator.
 */
#include "bloc/settings/licenses/licenses_list.h"

#include "app/app_routes.h"

namespace qv {

LicensesList::LicensesList(QList<LicenseRecord> records, AppNavigator *navigator, QObject *parent)
    : QObject(parent)
    , m_records(std::move(records))
    , m_navigator(navigator)
{ }

QString LicensesList::licenceText(int index) const
{
    // An index outside the list gives an empty text, so at() below is not reached with it.
    if (index < 0 || index >= m_records.size())
        return {};
    return ThirdPartyLicenses::text(m_records.at(index));
}

void LicensesList::open(int index)
{
    if (!m_navigator || index < 0 || index >= m_records.size())
        return;
    // Title and text travel with the push, so the detail page needs no access to this list.
    m_navigator->push(AppRoutes::licenceDetail,
        { { QStringLiteral("title"), m_records.at(index).title() },
            { QStringLiteral("licenceText"), licenceText(index) } });
}

void LicensesList::leave()
{
    if (m_navigator)
        m_navigator->pop();
}

} // namespace qv
