#pragma once

#include "bloc/bloc/base_bloc.h"
#include "bloc/settings/notifications/ringtone_files.h"
#include "models/settings/notifications_and_sounds_settings.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AppPlayer;
class CoreBloc;
class SettingsRepository;
class TimerHandle;
class TimerSource;

/**
 * @brief The notifications-and-sounds group as the page shows it, with the last failure's
 * text (empty: none; every later state clears it) and the hash of the newest core state whose
 * devices differ from the one before.
 */
struct NotificationsAndSoundsSettingsState
{
    Q_GADGET
    QML_VALUE_TYPE(notificationsAndSoundsSettingsState)
    Q_PROPERTY(double ringtoneVolumeLevel MEMBER ringtoneVolumeLevel CONSTANT)
    Q_PROPERTY(bool isMessengerPushNotificationEnabled MEMBER isMessengerPushNotificationEnabled CONSTANT)
    Q_PROPERTY(bool isMessengerSoundNotificationOnDialogueEnabled MEMBER
            isMessengerSoundNotificationOnDialogueEnabled CONSTANT)
    Q_PROPERTY(bool isMessengerSoundNotificationOnMessageEnabled MEMBER
            isMessengerSoundNotificationOnMessageEnabled CONSTANT)
    Q_PROPERTY(bool isCallSoundNotificationEnabled MEMBER isCallSoundNotificationEnabled CONSTANT)
    Q_PROPERTY(QString ringtoneFileName MEMBER ringtoneFileName CONSTANT)
    Q_PROPERTY(bool isDefaultRingtone READ isDefaultRingtone CONSTANT)
    Q_PROPERTY(QString errorMessage MEMBER errorMessage CONSTANT)
    Q_PROPERTY(double coreStateHash READ coreStateHashValue CONSTANT)

public:
    double ringtoneVolumeLevel = 100;
    bool isMessengerPushNotificationEnabled = true;
    bool isMessengerSoundNotificationOnDialogueEnabled = true;
    bool isMessengerSoundNotificationOnMessageEnabled = true;
    bool isCallSoundNotificationEnabled = true;
    QString ringtoneFileName = QString::fromLatin1(defaultRingtone);
    QString errorMessage;
    qint64 coreStateHash = 0;

    static constexpr auto defaultRingtone = "ringtone.mp3";

    static NotificationsAndSoundsSettingsState fromSettings(const NotificationsAndSoundsSettings &settings);
    /// This state with the stored group's values and no error.
    NotificationsAndSoundsSettingsState withStored(const NotificationsAndSoundsSettings &settings) const;

    bool isDefaultRingtone() const { return ringtoneFileName == QLatin1String(defaultRingtone); }
    double coreStateHashValue() const { return double(coreStateHash); }
    bool operator==(const NotificationsAndSoundsSettingsState &) const = default;
};

struct ChangeRingtoneVolumeLevelEvent
{
    double value = 100;
};
struct ChangeMessengerSoundNotificationOnDialogueEvent
{
    bool value = true;
};
struct ChangeMessengerSoundNotificationOnMessageEvent
{
    bool value = true;
};
struct ChangeMessengerPushNotificationEvent
{
    bool value = true;
};
/// The file the agent picked (none: the picker was cancelled).
struct PickedRingtone
{
    QString name;
    QString path;
};
struct UploadRingtoneEvent
{
    std::optional<PickedRingtone> file;
};
struct PlayRingtoneEvent
{ };
struct UseDefaultRingtoneEvent
{ };
struct NotificationsAndSoundsSettingsCoreChangedEvent
{
    qint64 hash = 0;
};
struct ChangeCallSoundNotificationEvent
{
    bool value = true;
};

/// What the controller needs besides the store: the ringtone folder, the preview's player and clock.
struct NotificationsAndSoundsEnvironment
{
    std::function<RingtoneFiles()> ringtones;
    std::function<std::unique_ptr<AppPlayer>(int volume)> makePlayer;
    TimerSource *timers = nullptr;

    /// The documents folder, the application's sound player and the system clock.
    static NotificationsAndSoundsEnvironment application();
};

/**
 * @brief The notifications-and-sounds group of the stored settings: ringtone file and volume
 * (with a five-second preview), call sounds and the messenger's notifications; and the audio
 * devices, which the main page's controller selects and stores.
 *
 * Every change is stored at once. A picked ringtone is stored under its name only once its
 * copy is in the documents folder; a failure shows once as the state's error text, which
 * each state that carries it asks the page to show (SnackBarRequest).
 */
class NotificationsAndSoundsSettingsBloc : public QV_BLOC(BaseBloc<NotificationsAndSoundsSettingsState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The notifications settings page's route provides its controller.")
    Q_PROPERTY(qv::NotificationsAndSoundsSettingsState state READ state NOTIFY stateChanged)
    /// The main page's device lists and selections, read anew with each state.
    Q_PROPERTY(QStringList inputLabels READ inputLabels NOTIFY stateChanged)
    Q_PROPERTY(QStringList outputLabels READ outputLabels NOTIFY stateChanged)
    Q_PROPERTY(int selectedInputIndex READ selectedInputIndex NOTIFY stateChanged)
    Q_PROPERTY(int selectedOutputIndex READ selectedOutputIndex NOTIFY stateChanged)

public:
    static constexpr std::chrono::seconds previewLength { 5 };

    NotificationsAndSoundsSettingsBloc(SettingsRepository *settings, CoreBloc *core,
        NotificationsAndSoundsEnvironment environment = NotificationsAndSoundsEnvironment::application(),
        QObject *parent = nullptr);
    ~NotificationsAndSoundsSettingsBloc() override;

    Q_INVOKABLE void setRingtoneVolume(double value) { add(ChangeRingtoneVolumeLevelEvent { value }); }
    Q_INVOKABLE void setPushNotifications(bool value) { add(ChangeMessengerPushNotificationEvent { value }); }
    Q_INVOKABLE void setCallSound(bool value) { add(ChangeCallSoundNotificationEvent { value }); }
    /// The picker's chosen file as a URL ("file:///..."); an empty URL: the picker was cancelled.
    Q_INVOKABLE void uploadRingtone(const QUrl &file);
    Q_INVOKABLE void playRingtone() { add(PlayRingtoneEvent {}); }
    Q_INVOKABLE void useDefaultRingtone() { add(UseDefaultRingtoneEvent {}); }
    /// Asks the main page's controller to use the input or output device at that index of its list.
    Q_INVOKABLE void selectAudioInput(int index);
    Q_INVOKABLE void selectAudioOutput(int index);

    QStringList inputLabels() const;
    QStringList outputLabels() const;
    int selectedInputIndex() const;
    int selectedOutputIndex() const;

    bool isPreviewPlaying() const { return m_player != nullptr; }

    QCoro::Task<> close() override;

private:
    using Out = Emitter<NotificationsAndSoundsSettingsState>;

    QCoro::Task<> onVolume(ChangeRingtoneVolumeLevelEvent event, Out out);
    QCoro::Task<> onSoundOnDialogue(ChangeMessengerSoundNotificationOnDialogueEvent event, Out out);
    QCoro::Task<> onSoundOnMessage(ChangeMessengerSoundNotificationOnMessageEvent event, Out out);
    QCoro::Task<> onPush(ChangeMessengerPushNotificationEvent event, Out out);
    QCoro::Task<> onUploadRingtone(UploadRingtoneEvent event, Out out);
    QCoro::Task<> onPlayRingtone(PlayRingtoneEvent event, Out out);
    QCoro::Task<> onUseDefaultRingtone(UseDefaultRingtoneEvent event, Out out);
    void onCoreChanged(NotificationsAndSoundsSettingsCoreChangedEvent event, Out out);
    QCoro::Task<> onCallSound(ChangeCallSoundNotificationEvent event, Out out);

    /// Stores the group with `changes`; emits the stored values (no error).
    QCoro::Task<> store(QString handler, NotificationsAndSoundsSettings::Changes changes, Out out);
    void followCore();
    void stopPreview();

    SettingsRepository *m_settings;
    QPointer<CoreBloc> m_core;
    NotificationsAndSoundsEnvironment m_env;
    struct DevicesView;
    std::unique_ptr<DevicesView> m_previousDevices;
    std::unique_ptr<DevicesView> m_currentDevices;
    std::unique_ptr<AppPlayer> m_player;
    std::unique_ptr<TimerHandle> m_previewTimer;
    QMetaObject::Connection m_coreBlocStreamSubscription;
};

} // namespace qv
