#pragma once

#include <memory>

namespace qv {

/**
 * @brief The messenger's attachments on this computer: the local media store and the
 * transfers of attachment files. The platform's provider comes from create().
 */
class MediaDataProvider
{
public:
    virtual ~MediaDataProvider();

    /// The provider of this platform.
    static std::unique_ptr<MediaDataProvider> create();
};

} // namespace qv
