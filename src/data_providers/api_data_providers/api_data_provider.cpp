/*
 * Gives a provider its own client and turns a number of days into a start date.
 */
#include "data_providers/api_data_providers/api_data_provider.h"

#include <QDateTime>

namespace qv {

APIDataProvider::APIDataProvider(std::unique_ptr<ApiClient> client, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
{
    if (!m_client)
        m_client = std::make_unique<ApiClient>();
}

APIDataProvider::~APIDataProvider() = default;

QString APIDataProvider::getDateFrom(int daysPeriod) const
{
    log.d(this, QStringLiteral("getDateFrom: daysPeriod:") + QString::number(daysPeriod));
    // Counts spans of 24 hours: 7 days take off 604800 seconds. The qint64 keeps large periods
    // from overflowing.
    const QDateTime from = QDateTime::currentDateTime().addSecs(-qint64(daysPeriod) * 24 * 3600);
    return from.date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace qv
