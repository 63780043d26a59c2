/*
 * Edits the stored notifications-and-sounds settings, plays a short ringtone preview and mirrors
 * the core controller's audio devices. Most changes go through one shared routine that reads the
 * current settings, alters a few fields, saves them and then emits the result; the ringtone
 * handlers do the same around their file work. Device lists are not kept in the state: they are
 * read from the core controller, and a hash placed in the state announces that they have changed.
 * The preview's player and timer belong together and are replaced or dropped as a pair.
 */
#include "bloc/settings/notifications/notifications_and_sounds_settings_bloc.h"

#include "bloc/bloc/snack_bar_request.h"
#include "bloc/core/core_bloc.h"
#include "repositories/settings_repository.h"
#include "services/audioplayer/app_player.h"
#include "services/helpers/timer_source.h"

#include <QFileInfo>
#include <QHash>
#include <QUrl>

namespace qv {

/// The four points of a core state the device section shows.
struct NotificationsAndSoundsSettingsBloc::DevicesView
{
    // No value means that the core state has no list yet, which differs from a list of size 0.
    std::optional<qsizetype> inputs;
    std::optional<qsizetype> outputs;
    std::optional<AudioDevice> input;
    std::optional<AudioDevice> output;

    static DevicesView of(const CoreState &state)
    {
        DevicesView view;
        if (state.listAudioInputDevices)
            view.inputs = state.listAudioInputDevices->size();
        if (state.listAudioOutputDevices)
            view.outputs = state.listAudioOutputDevices->size();
        view.input = state.selectedAudioInput;
        view.output = state.selectedAudioOutput;
        return view;
    }
    bool operator==(const DevicesView &) const = default;
    qint64 hash() const
    {
        // The fixed seed makes equal views hash alike. A missing list counts as -1, so it is
        // hashed differently from an empty one, whose count is 0.
        const size_t h = qHashMulti(0, inputs.value_or(-1), outputs.value_or(-1),
            input ? input->id() : QString(), output ? output->id() : QString());
        return qint64(h & 0x1fffffffffffffULL); // within what a QML number holds exactly
    }
};

NotificationsAndSoundsSettingsState NotificationsAndSoundsSettingsState::fromSettings(
    const NotificationsAndSoundsSettings &settings)
{
    // Starts from a default state, so the device hash is 0 and there is no error text.
    return NotificationsAndSoundsSettingsState().withStored(settings);
}

NotificationsAndSoundsSettingsState NotificationsAndSoundsSettingsState::withStored(
    const NotificationsAndSoundsSettings &settings) const
{
    // Starting from a copy keeps the device hash, the one field that the stored group does not
    // supply.
    NotificationsAndSoundsSettingsState next = *this;
    next.ringtoneVolumeLevel = settings.ringtoneVolumeLevel();
    next.isMessengerPushNotificationEnabled = settings.isMessengerPushNotificationEnabled();
    next.isMessengerSoundNotificationOnDialogueEnabled
        = settings.isMessengerSoundNotificationOnDialogueEnabled();
    next.isMessengerSoundNotificationOnMessageEnabled
        = settings.isMessengerSoundNotificationOnMessageEnabled();
    next.isCallSoundNotificationEnabled = settings.isCallSoundNotificationEnabled();
    next.ringtoneFileName = settings.ringtoneFileName();
    next.errorMessage.clear();
    return next;
}

NotificationsAndSoundsEnvironment NotificationsAndSoundsEnvironment::application()
{
    NotificationsAndSoundsEnvironment env;
    // Both entries are functions, so the ringtone folder and the player are obtained when they are
    // needed, not when the controller is built.
    env.ringtones = [] { return RingtoneFiles::application(); };
    env.makePlayer = [](int volume) { return AppPlayer::getInstance(volume); };
    env.timers = &TimerSource::system();
    return env;
}

NotificationsAndSoundsSettingsBloc::NotificationsAndSoundsSettingsBloc(SettingsRepository *settings,
    CoreBloc *core, NotificationsAndSoundsEnvironment environment, QObject *parent)
    : BaseBloc(NotificationsAndSoundsSettingsState::fromSettings(
                   settings->getSettings().notificationsAndSoundsSettings()),
        parent)
    , m_settings(settings)
    , m_core(core)
    , m_env(std::move(environment))
{
    // Each part of the environment falls back separately: a caller may supply only a timer source
    // and still get the application's ringtones and player.
    const NotificationsAndSoundsEnvironment defaults = NotificationsAndSoundsEnvironment::application();
    if (!m_env.ringtones)
        m_env.ringtones = defaults.ringtones;
    if (!m_env.makePlayer)
        m_env.makePlayer = defaults.makePlayer;
    if (!m_env.timers)
        m_env.timers = defaults.timers;
    log.d(this, QStringLiteral("constructor"));
    on<ChangeRingtoneVolumeLevelEvent>(&NotificationsAndSoundsSettingsBloc::onVolume);
    on<ChangeMessengerSoundNotificationOnDialogueEvent>(
        &NotificationsAndSoundsSettingsBloc::onSoundOnDialogue);
    on<ChangeMessengerSoundNotificationOnMessageEvent>(&NotificationsAndSoundsSettingsBloc::onSoundOnMessage);
    on<ChangeMessengerPushNotificationEvent>(&NotificationsAndSoundsSettingsBloc::onPush);
    on<UploadRingtoneEvent>(&NotificationsAndSoundsSettingsBloc::onUploadRingtone);
    on<PlayRingtoneEvent>(&NotificationsAndSoundsSettingsBloc::onPlayRingtone);
    on<UseDefaultRingtoneEvent>(&NotificationsAndSoundsSettingsBloc::onUseDefaultRingtone);
    on<NotificationsAndSoundsSettingsCoreChangedEvent>(&NotificationsAndSoundsSettingsBloc::onCoreChanged);
    // Every new state that carries an error text shows it.
    connect(this, &BlocBase::stateChanged, this, [this] {
        if (!state().errorMessage.isEmpty())
            present(QVariant::fromValue(SnackBarRequest::alert(state().errorMessage)));
    });
    on<ChangeCallSoundNotificationEvent>(&NotificationsAndSoundsSettingsBloc::onCallSound);
    // The core controller may be absent; the page then works without devices, with empty lists and
    // selections of -1.
    if (m_core)
        m_coreBlocStreamSubscription
            = connect(m_core, &BlocBase::stateChanged, this, &NotificationsAndSoundsSettingsBloc::followCore);
}

NotificationsAndSoundsSettingsBloc::~NotificationsAndSoundsSettingsBloc()
{
    // After close() the connection is already gone, and disconnecting it again has no effect.
    QObject::disconnect(m_coreBlocStreamSubscription);
}

QCoro::Task<> NotificationsAndSoundsSettingsBloc::close()
{
    log.d(this, QStringLiteral("close"));
    // The preview is stopped and the core connection cut before the wait, so neither the timer nor
    // a device change reaches a controller that is closing.
    stopPreview();
    QObject::disconnect(m_coreBlocStreamSubscription);
    co_await BaseBloc::close();
}

void NotificationsAndSoundsSettingsBloc::uploadRingtone(const QUrl &file)
{
    if (file.isEmpty()) {
        // A cancelled picker still sends an event, one without a file, which the handler logs and
        // otherwise ignores.
        add(UploadRingtoneEvent {});
        return;
    }
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    add(UploadRingtoneEvent { PickedRingtone { QFileInfo(path).fileName(), path } });
}

void NotificationsAndSoundsSettingsBloc::selectAudioInput(int index)
{
    if (!m_core)
        return;
    const auto &list = m_core->state().listAudioInputDevices;
    // The index comes from the page and may be -1, or may refer to a list that has since become
    // shorter, so it is checked against the list as it is now. An index out of range is ignored.
    if (list && index >= 0 && index < list->size())
        m_core->selectAudioInput(list->at(index));
}

void NotificationsAndSoundsSettingsBloc::selectAudioOutput(int index)
{
    if (!m_core)
        return;
    const auto &list = m_core->state().listAudioOutputDevices;
    if (list && index >= 0 && index < list->size())
        m_core->selectAudioOutput(list->at(index));
}

namespace {

QStringList labelsOf(const std::optional<QList<AudioDevice>> &list)
{
    QStringList labels;
    // An unknown list is treated as an empty one and gives no labels. The order is kept, so a
    // label's position is also the index that the select methods expect.
    for (const AudioDevice &device : list.value_or(QList<AudioDevice>()))
        labels.append(device.label());
    return labels;
}

int indexIn(const std::optional<QList<AudioDevice>> &list, const std::optional<AudioDevice> &device)
{
    // The result is -1 when the list is unknown, when nothing is selected, or when the selected
    // device is not in the list, as indexOf returns -1 for that.
    return list && device ? int(list->indexOf(*device)) : -1;
}

} // namespace

QStringList NotificationsAndSoundsSettingsBloc::inputLabels() const
{
    return m_core ? labelsOf(m_core->state().listAudioInputDevices) : QStringList();
}

QStringList NotificationsAndSoundsSettingsBloc::outputLabels() const
{
    return m_core ? labelsOf(m_core->state().listAudioOutputDevices) : QStringList();
}

int NotificationsAndSoundsSettingsBloc::selectedInputIndex() const
{
    return m_core ? indexIn(m_core->state().listAudioInputDevices, m_core->state().selectedAudioInput) : -1;
}

int NotificationsAndSoundsSettingsBloc::selectedOutputIndex() const
{
    return m_core ? indexIn(m_core->state().listAudioOutputDevices, m_core->state().selectedAudioOutput) : -1;
}

void NotificationsAndSoundsSettingsBloc::followCore()
{
    // The pointer is a guarded one and turns null if the core controller is destroyed first.
    if (!m_core || isClosed())
        return;
    // The current view has to move to the previous slot before it is replaced, or the comparison
    // below would have nothing older to work with.
    m_previousDevices = std::move(m_currentDevices);
    m_currentDevices = std::make_unique<DevicesView>(DevicesView::of(m_core->state()));
    // The first core state is compared with an empty view, so one that has no lists and no
    // selections adds no event.
    const DevicesView none;
    const DevicesView &previous = m_previousDevices ? *m_previousDevices : none;
    // The core state changes for other reasons too; those that leave the devices equal stop here.
    if (previous == *m_currentDevices)
        return;
    add(NotificationsAndSoundsSettingsCoreChangedEvent { m_currentDevices->hash() });
}

void NotificationsAndSoundsSettingsBloc::onCoreChanged(
    NotificationsAndSoundsSettingsCoreChangedEvent event, Out out)
{
    log.d(this, QStringLiteral("_notificationsAndSoundsSettingsCoreChangedEvent"));
    NotificationsAndSoundsSettingsState next = state();
    next.errorMessage.clear();
    // The labels and indexes are notified through stateChanged, so the new hash is what lets a
    // device change reach the page although no setting has changed.
    next.coreStateHash = event.hash;
    out(next);
}

QCoro::Task<> NotificationsAndSoundsSettingsBloc::store(
    QString handler, NotificationsAndSoundsSettings::Changes changes, Out out)
{
    log.d(this, handler);
    try {
        // The settings are read at the moment of the change, and the two copies below replace only
        // the named fields, so other groups and the rest of this one are written back as they
        // were. The handler name and the changes are taken by value and therefore outlive the
        // wait.
        const Settings stored = m_settings->getSettings();
        const NotificationsAndSoundsSettings group
            = stored.notificationsAndSoundsSettings().copyWith(changes);
        const Settings changed = stored.copyWith({ .notificationsAndSoundsSettings = group });
        co_await m_settings->setSettings(changed);
        if (out.isDone())
            co_return;
        // The state is read after the wait, so a device hash that arrived during the save is not
        // lost.
        out(state().withStored(group));
    } catch (...) {
        // On failure nothing is emitted: the page's state keeps the values it had before the
        // change.
        log.e(this, handler, LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> NotificationsAndSoundsSettingsBloc::onVolume(ChangeRingtoneVolumeLevelEvent event, Out out)
{
    const NotificationsAndSoundsSettings::Changes changes { .ringtoneVolumeLevel = event.value };
    co_await store(QStringLiteral("_changeCallVolumeLevelEvent"), changes, out);
}

QCoro::Task<> NotificationsAndSoundsSettingsBloc::onCallSound(ChangeCallSoundNotificationEvent event, Out out)
{
    const NotificationsAndSoundsSettings::Changes changes { .isCallSoundNotificationEnabled = event.value };
    co_await store(QStringLiteral("_changeCallSoundNotificationEvent"), changes, out);
}

QCoro::Task<> NotificationsAndSoundsSettingsBloc::onPush(ChangeMessengerPushNotificationEvent event, Out out)
{
    // Push is the master switch: turning it off stores both messenger sounds as off, and turning
    // it on stores both as on, whatever they were before.
    const NotificationsAndSoundsSettings::Changes changes { .isMessengerPushNotificationEnabled = event.value,
        .isMessengerSoundNotificationOnDialogueEnabled = event.value,
        .isMessengerSoundNotificationOnMessageEnabled = event.value };
    co_await store(QStringLiteral("_changeMessengerPushNotificationEvent"), changes, out);
}

QCoro::Task<> NotificationsAndSoundsSettingsBloc::onSoundOnMessage(
    ChangeMessengerSoundNotificationOnMessageEvent event, Out out)
{
    // Push is stored as enabled along with either value of the message sound, since a sound
    // depends on notifications being on. The dialogue sound is not named and keeps its stored
    // value.
    const NotificationsAndSoundsSettings::Changes changes { .isMessengerPushNotificationEnabled = true,
        .isMessengerSoundNotificationOnMessageEnabled = event.value };
    co_await store(QStringLiteral("_changeMessengerSoundNotificationOnMessageEvent"), changes, out);
}

QCoro::Task<> NotificationsAndSoundsSettingsBloc::onSoundOnDialogue(
    ChangeMessengerSoundNotificationOnDialogueEvent event, Out out)
{
    // The counterpart of the message handler: push becomes enabled and the message sound stays as
    // stored.
    const NotificationsAndSoundsSettings::Changes changes { .isMessengerPushNotificationEnabled = true,
        .isMessengerSoundNotificationOnDialogueEnabled = event.value };
    co_await store(QStringLiteral("_changeMessengerSoundNotificationOnDialogueEvent"), changes, out);
}

QCoro::Task<> NotificationsAndSoundsSettingsBloc::onUploadRingtone(UploadRingtoneEvent event, Out out)
{
    log.d(this, QStringLiteral("_uploadRingtoneEvent"));
    if (!event.file)
        co_return;
    try {
        // The name is stored only once the file is in place: a failed copy leaves the
        // ringtone that plays now.
        m_env.ringtones().install(event.file->path, event.file->name);
        const Settings stored = m_settings->getSettings();
        const Settings changed = stored.copyWith({ .notificationsAndSoundsSettings
            = stored.notificationsAndSoundsSettings().copyWith({ .ringtoneFileName = event.file->name }) });
        co_await m_settings->setSettings(changed);
        if (out.isDone())
            co_return;
        // Only the name and the error text change; the remaining fields come from the state as it
        // is after the save.
        NotificationsAndSoundsSettingsState next = state();
        next.errorMessage.clear();
        next.ringtoneFileName = event.file->name;
        out(next);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        log.e(this, QStringLiteral("_uploadRingtoneEvent"), LogError::withStack(error));
        NotificationsAndSoundsSettingsState next = state();
        // The text travels in the state, and the connection made in the constructor turns it into
        // an alert. The ringtone name shown stays the earlier one.
        next.errorMessage = LogError::withStack(error).text;
        out(next);
    }
}

QCoro::Task<> NotificationsAndSoundsSettingsBloc::onUseDefaultRingtone(UseDefaultRingtoneEvent, Out out)
{
    log.d(this, QStringLiteral("_useDefaultRingtoneEvent"));
    try {
        // Remembered before the save, because the copy to delete is known only by the old name.
        const QString previous = state().ringtoneFileName;
        const QString defaultName = QString::fromLatin1(NotificationsAndSoundsSettingsState::defaultRingtone);
        const Settings stored = m_settings->getSettings();
        const Settings changed = stored.copyWith({ .notificationsAndSoundsSettings
            = stored.notificationsAndSoundsSettings().copyWith({ .ringtoneFileName = defaultName }) });
        co_await m_settings->setSettings(changed);
        if (out.isDone())
            co_return;
        // The copy goes only after the default name has been stored, so a failed save never leaves
        // the settings naming a deleted file. When the default was already in use there is no
        // picked copy to remove.
        if (previous != defaultName)
            m_env.ringtones().removeCopy(previous);
        NotificationsAndSoundsSettingsState next = state();
        next.errorMessage.clear();
        next.ringtoneFileName = defaultName;
        out(next);
    } catch (...) {
        log.e(
            this, QStringLiteral("_useDefaultRingtoneEvent"), LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> NotificationsAndSoundsSettingsBloc::onPlayRingtone(PlayRingtoneEvent, Out out)
{
    log.d(this, QStringLiteral("_playRingtoneEvent"));
    try {
        const NotificationsAndSoundsSettings settings
            = m_settings->getSettings().notificationsAndSoundsSettings();
        if (m_player) {
            // Moving the player out first leaves the member null during the waits, so a
            // stopPreview() that runs meanwhile finds nothing to stop a second time.
            std::unique_ptr<AppPlayer> old = std::move(m_player);
            // The old timer must go as well, or it could cut the new preview short.
            m_previewTimer.reset();
            co_await old->stop();
            co_await old->dispose();
            if (out.isDone())
                co_return;
        }
        m_previewTimer.reset();
        // The stored volume is a double and the cast drops its fraction: 72.9 plays at 72.
        m_player = m_env.makePlayer(int(settings.ringtoneVolumeLevel()));
        AppPlayer *player = m_player.get();
        const QString &file = settings.ringtoneFileName();
        // The callback holds a guarded pointer, so a timer that fires after the controller is gone
        // does nothing.
        QPointer<NotificationsAndSoundsSettingsBloc> self(this);
        // Armed before play() is awaited, so the five seconds run from here and include the time
        // playback takes to start.
        m_previewTimer = m_env.timers->singleShot(previewLength, [self] {
            if (self)
                self->stopPreview();
        });
        co_await player->play(file, false);
    } catch (...) {
        log.e(this, QStringLiteral("_playRingtoneEvent"), LogError::withStack(std::current_exception()));
    }
}

void NotificationsAndSoundsSettingsBloc::stopPreview()
{
    // Called by the timer and by close(). The timer is dropped even when there is no player.
    m_previewTimer.reset();
    if (!m_player)
        return;
    // The player stops and releases its sound on the sound thread, and is let go once it has
    // handed that over (at once).
    runDetached(
        [](std::unique_ptr<AppPlayer> player) -> QCoro::Task<> {
            // The player is a parameter of the coroutine and not a capture: parameters live in the
            // coroutine's own frame, while captures would vanish with the temporary lambda at the
            // first suspension. Moving it in also empties the member, so isPreviewPlaying() is
            // false straight away.
            co_await player->stop();
            co_await player->dispose();
        }(std::move(m_player)),
        QStringLiteral("stopPreview"));
}

} // namespace qv
