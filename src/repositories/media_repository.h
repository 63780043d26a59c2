#pragma once

#include <memory>

namespace qv {

class MediaDataProvider;
class UserDataProvider;

/// The messenger's attachments of the signed-in agent on this computer.
class MediaRepository
{
public:
    MediaRepository(
        std::shared_ptr<UserDataProvider> userDataProvider, std::unique_ptr<MediaDataProvider> provider);
    ~MediaRepository();

    MediaDataProvider *provider() const { return m_provider.get(); }

private:
    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::unique_ptr<MediaDataProvider> m_provider;
};

} // namespace qv
