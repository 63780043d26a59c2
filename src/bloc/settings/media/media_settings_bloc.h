#pragma once

#include "bloc/bloc/abstract_lifecycle_bloc.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

namespace qv {

class MediaRepository;
class SettingsRepository;

/**
 * @brief The media settings page's state: loading, the cache size with the allow-cellular
 * flag, or failed. Loading and error states are compared by their status alone.
 */
struct MediaSettingsState
{
    Q_GADGET
    QML_VALUE_TYPE(mediaSettingsState)
    Q_PROPERTY(qv::MediaSettingsState::Status status MEMBER status CONSTANT)
    /// Bytes; QML numbers hold every size a disk has.
    Q_PROPERTY(double cacheSize READ cacheSizeValue CONSTANT)
    Q_PROPERTY(bool allowCellular MEMBER allowCellular CONSTANT)
    /// "No cached files" up to 1024 bytes, else the readable size ("3 MB").
    Q_PROPERTY(bool hasCachedFiles READ hasCachedFiles CONSTANT)
    Q_PROPERTY(QString readableSize READ readableSize CONSTANT)
    /// The "Clear cache" button acts whenever the size is not 0.
    Q_PROPERTY(bool canClear READ canClear CONSTANT)

public:
    enum class Status { loading, loaded, error, Loading = loading, Loaded = loaded, Error = error };
    Q_ENUM(Status)

    Status status = Status::loading;
    qint64 cacheSize = 0;
    bool allowCellular = true;

    static MediaSettingsState loaded(qint64 size, bool allowCellular)
    {
        return { Status::loaded, size, allowCellular };
    }
    static MediaSettingsState failed() { return { Status::error, 0, true }; }

    double cacheSizeValue() const { return double(cacheSize); }
    bool hasCachedFiles() const { return cacheSize > 1024; }
    QString readableSize() const;
    bool canClear() const { return cacheSize != 0; }

    bool operator==(const MediaSettingsState &other) const
    {
        return status == other.status
            && (status != Status::loaded
                || (cacheSize == other.cacheSize && allowCellular == other.allowCellular));
    }
};

/// The media settings' enumerations as QML reaches them: `MediaSettingsState.Loaded`.
namespace MediaSettingsStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(MediaSettingsState)
QML_NAMESPACE_EXTENDED(qv::MediaSettingsState)
} // namespace MediaSettingsStateEnums

struct MediaSettingsLoad
{ };
struct MediaSettingsClearCache
{ };
struct MediaSettingsUpdateAllowCellular
{
    bool allowCellular = true;
};

/**
 * @brief Measures the cached chat attachments and deletes them on request, through the
 * media repository; also keeps the media group's allow-cellular flag in the store.
 */
class MediaSettingsBloc : public QV_BLOC(AbstractLifecycleBloc<MediaSettingsState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The media settings page's route provides its controller.")
    Q_PROPERTY(qv::MediaSettingsState state READ state NOTIFY stateChanged)

public:
    MediaSettingsBloc(MediaRepository *media, SettingsRepository *settings, QObject *parent = nullptr);

    Q_INVOKABLE void load() { add(MediaSettingsLoad {}); }
    Q_INVOKABLE void clearCache() { add(MediaSettingsClearCache {}); }
    /// Stores the allow-cellular flag. No control of the page sends it: the flag belongs to the
    /// settings group the page loads, and the chat's mobile-download notice is never raised here.
    void setAllowCellular(bool value) { add(MediaSettingsUpdateAllowCellular { value }); }

private:
    using Out = Emitter<MediaSettingsState>;

    QCoro::Task<> onLoad(MediaSettingsLoad event, Out out);
    QCoro::Task<> onClearCache(MediaSettingsClearCache event, Out out);
    QCoro::Task<> onUpdateAllowCellular(MediaSettingsUpdateAllowCellular event, Out out);

    MediaRepository *m_media;
    SettingsRepository *m_settings;
};

} // namespace qv
