/*
 * Answers the media page's events by asking the media repository for the cache size or for its
 * deletion, and by reading or writing the allow-cellular flag in the stored settings. Clearing
 * ends by queueing a load, so the size shown afterwards is measured and not assumed. Handlers look
 * at the emitter again after each wait, because it may be done by then.
 */
#include "bloc/settings/media/media_settings_bloc.h"

#include "repositories/media_repository.h"
#include "repositories/settings_repository.h"
#include "services/helpers/size_helper.h"

namespace qv {

QString MediaSettingsState::readableSize() const
{
    return SizeHelper::readableCacheSize(cacheSize);
}

MediaSettingsBloc::MediaSettingsBloc(MediaRepository *media, SettingsRepository *settings, QObject *parent)
    : AbstractLifecycleBloc(MediaSettingsState {}, parent)
    , m_media(media)
    , m_settings(settings)
{
    startListeners();
    on<MediaSettingsLoad>(&MediaSettingsBloc::onLoad);
    on<MediaSettingsClearCache>(&MediaSettingsBloc::onClearCache);
    on<MediaSettingsUpdateAllowCellular>(&MediaSettingsBloc::onUpdateAllowCellular);
}

QCoro::Task<> MediaSettingsBloc::onLoad(MediaSettingsLoad, Out out)
{
    log.d(this, QStringLiteral("_onLoad"));
    try {
        const qint64 size = co_await m_media->getMediaCacheSize();
        if (out.isDone())
            co_return;
        // Read after the wait, so a flag stored while the cache was being measured is the one
        // shown.
        const bool allowCellular = m_settings->getSettings().mediaSettings().allowCellular();
        out(MediaSettingsState::loaded(size, allowCellular));
    } catch (...) {
        log.e(this, QStringLiteral("_onLoad"), LogError::withStack(std::current_exception()));
        out(MediaSettingsState::failed());
    }
}

QCoro::Task<> MediaSettingsBloc::onClearCache(MediaSettingsClearCache, Out out)
{
    log.d(this, QStringLiteral("_onClearCache"));
    // Taken before the next line replaces the state with a loading one whose size is 0; -1 marks a
    // size that was never measured.
    const qint64 before = state().status == MediaSettingsState::Status::loaded ? state().cacheSize : -1;
    out(MediaSettingsState {});
    try {
        co_await m_media->removeCachedMedia();
        if (out.isDone())
            co_return;
        // At the default level too: the agent's own deletion of files is worth a line.
        log.i(this,
            before >= 0
                ? QStringLiteral("_onClearCache: cleared the cached attachments (%1 bytes)").arg(before)
                : QStringLiteral("_onClearCache: cleared the cached attachments"));
        add(MediaSettingsLoad {});
    } catch (...) {
        log.e(this, QStringLiteral("_onClearCache"), LogError::withStack(std::current_exception()));
        out(MediaSettingsState::failed());
    }
}

QCoro::Task<> MediaSettingsBloc::onUpdateAllowCellular(MediaSettingsUpdateAllowCellular event, Out out)
{
    log.d(this, QStringLiteral("_onUpdateAllowCellular"));
    try {
        const Settings stored = m_settings->getSettings();
        // Nested copies change one flag and carry the other settings over.
        const Settings changed
            = stored.copyWith({ .mediaSettings = stored.mediaSettings().copyWith(event.allowCellular) });
        co_await m_settings->setSettings(changed);
        // Only a loaded state shows the flag; in any other the value is just stored, and the next
        // load reads it.
        if (out.isDone() || state().status != MediaSettingsState::Status::loaded)
            co_return;
        MediaSettingsState next = state();
        next.allowCellular = event.allowCellular;
        out(next);
    } catch (...) {
        // A failed write leaves the page's state as it was.
        log.e(this, QStringLiteral("_onUpdateAllowCellular"), LogError::withStack(std::current_exception()));
    }
}

} // namespace qv
