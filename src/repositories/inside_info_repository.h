#pragma once

#include <memory>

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

private:
    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::shared_ptr<SettingsDataProvider> m_settingsDataProvider;
    std::unique_ptr<InsideInfoAPIDataProvider> m_insideInfo;
    std::unique_ptr<MiniCrmAPIDataProvider> m_miniCrm;
};

} // namespace qv
