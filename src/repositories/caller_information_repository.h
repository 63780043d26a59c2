#pragma once

#include "models/crm/crm_call_data.h"
#include "models/crm/crm_entity.h"
#include "models/inside_info/inside_info.h"
#include "services/helpers/task_scope.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace qv {

class InsideInfoRepository;
class SettingsDataProvider;
class UserDataProvider;

/// The CRM links of a dialogue's client and the client's name, each none when unknown.
using CRMEntityAnswer = std::pair<std::optional<QList<CRMEntity>>, std::optional<QString>>;

/**
 * @brief What is known about the other party of a call or dialogue: the CRM card of a number
 * (the project's CRM, or the mini-CRM without one) and the visitor insight of a web client.
 *
 * Built over the shared inside-info repository (whose CRM lookup renews the mini-CRM token
 * first) and the stored user and settings. It keeps no state: failures of the service reach
 * the caller unchanged, and a missing stored user or settings fails the operation.
 */
class CallerInformationRepository
{
public:
    CallerInformationRepository(InsideInfoRepository *insideInfo, std::shared_ptr<UserDataProvider> users,
        std::shared_ptr<SettingsDataProvider> settings);

    QCoro::Task<CRMCallData> getCallerDataFromCRM(QString number, std::optional<QString> id = {},
        std::optional<QString> leadId = {}, std::optional<QString> externalId = {});

    /// None without a CRM integration (nothing is asked then); else the links (lead, deal,
    /// contact, none when there is no link) and the name (none when the card has none).
    QCoro::Task<std::optional<CRMEntityAnswer>> getCRMEntity(QString number);

    /// The visitor insight of `clientId` over the stored period and session limit, read at
    /// the moment of the request; empty when the analytics service holds nothing.
    QCoro::Task<InsideInfo> getQEVInsideInfo(QString clientId);

private:
    InsideInfoRepository *m_insideInfo;
    std::shared_ptr<UserDataProvider> m_users;
    std::shared_ptr<SettingsDataProvider> m_settings;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
