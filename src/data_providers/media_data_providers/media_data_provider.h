#pragma once

#include <memory>

namespace qv {

class BaseMediaDataProvider;

/**
 * @brief The factory of the media engine: the messenger's attachments on this computer (the
 * media database, the transfers of attachment files and the media folders).
 */
class MediaDataProvider
{
public:
    /// The engine of this platform (DesktopMediaDataProvider) over the process-wide media
    /// database and transfer service.
    static std::unique_ptr<BaseMediaDataProvider> create();
};

} // namespace qv
