#pragma once

#include "data_providers/media_data_providers/base_media_data_provider.h"

namespace qv {

/**
 * @brief The desktop's media engine: manual downloads go to "Quorvanta Telvano" in the user's
 * Downloads folder (the dialogue folder when the platform knows none), and can be cancelled.
 */
class DesktopMediaDataProvider : public BaseMediaDataProvider
{
    Q_OBJECT

public:
    using BaseMediaDataProvider::BaseMediaDataProvider;

    QCoro::Task<> downloadOnRequest(QString dialogId, MessengerDialogMedia media) override;
    QCoro::Task<> cancelDownload(MessengerDialogMedia media, QString dialogId) override;
};

} // namespace qv
