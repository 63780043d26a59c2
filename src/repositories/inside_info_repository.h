#pragma once

#include "models/crm/crm_call_data.h"
#include "services/helpers/task_scope.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace qv {

class InsideInfoAPIDataProvider;
class MiniCrmAPIDataProvider;
class SettingsDataProvider;
class UserDataProvider;

/// What the service and the mini-CRM know about a caller or a visitor.
class InsideInfoRepository
{
public:
    InsideInfoRepository(std::shared_ptr<UserDataProvider> userDataProvider,
        std::shared_ptr<SettingsDataProvider> settingsDataProvider,
        std::unique_ptr<InsideInfoAPIDataProvider> insideInfo,
        std::unique_ptr<MiniCrmAPIDataProvider> miniCrm);
    ~InsideInfoRepository();

    InsideInfoAPIDataProvider *insideInfoProvider() const { return m_insideInfo.get(); }
    MiniCrmAPIDataProvider *miniCrmProvider() const { return m_miniCrm.get(); }

    /// What the CRM knows of a caller: the project's CRM integration when it has one (by the
    /// lead or contact id when given, else by the number), else the mini-CRM (by the contact
    /// id when given, else the first client with the number; empty data when none). The
    /// mini-CRM token is renewed first when needed. Failures reach the caller.
    QCoro::Task<CRMCallData> getCallerDataFromCRM(QString number, std::optional<QString> id = {},
        std::optional<QString> leadId = {}, std::optional<QString> externalId = {});

private:
    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::shared_ptr<SettingsDataProvider> m_settingsDataProvider;
    std::unique_ptr<InsideInfoAPIDataProvider> m_insideInfo;
    std::unique_ptr<MiniCrmAPIDataProvider> m_miniCrm;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
