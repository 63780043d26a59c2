#pragma once

// What the main page's controller hears (its events), what it broadcasts to the messenger
// controllers (CoreEvent) and what it tells the main page once (its presentation events).

#include "app/app_routes.h"
#include "bloc/core/core_state.h"
#include "models/app_status.h"
#include "models/json.h"
#include "models/messenger/messenger_dialog.h"
#include "models/messenger/messenger_wss_events.h"
#include "models/settings/audio_device.h"

#include <QList>
#include <QSize>
#include <QString>

#include <optional>
#include <variant>

namespace qv {

struct NavigatePageCoreEvent
{
    int index = 0;
};
struct InternetAvailableEvent
{ };
struct InternetNotAvailableEvent
{ };
struct NewerVersionIsAvailableEvent
{
    CoreState::NewVersionSeverity severity = CoreState::NewVersionSeverity::none;
};
struct UserSetAppStatusCoreEvent
{
    AppStatus status;
    /// Set by the program itself to keep the agent from calls it cannot take (no usable
    /// audio device, a blocked version): kept whatever becomes of its report.
    bool forced = false;
};
struct DialogsWSSCoreEvent
{
    /// Absent: the counts are fetched from the service.
    std::optional<int> count;
};
struct CloseAppEvent
{ };
struct CancelCloseAppEvent
{ };
struct ConfirmCloseAppEvent
{ };
struct SetQEVCallStatisticRedisEvent
{ };
struct ApplyAppSettingsEvent
{ };
struct CheckVersionEvent
{ };
struct CoreSaveSettingsToCloudEvent
{
    bool showResult = false;
};
struct CoreChangeCurrentPageEvent
{
    QString name;
};
struct CoreSetCurrentCallViewRouteEvent
{
    RouteEntry route;
};
struct CoreChangeAudioDeviceEvent
{ };
struct CoreInitAudioDeviceEvent
{ };
struct CoreUpdateAudioInputEvent
{
    AudioDevice device;
};
struct CoreUpdateAudioOutputEvent
{
    AudioDevice device;
};
struct CoreSelectAudioDeviceErrorEvent
{ };
struct CoreSetSpeakerAudioDeviceEvent
{
    bool speakerOn = false;
};
struct CoreCheckAudioDevicesAreAvailable
{ };
struct CoreScreenSizeChangedEvent
{
    QSize size;
};
struct CoreCheckInternetConnectionEvent
{ };
struct CheckAppPermissionsCoreEvent
{ };
struct CoreRequestNotificationsSettingsEvent
{ };
struct CoreRequestUseFullScreenEvent
{ };
struct CoreGetStatusesEvent
{
    /// Absent: the cached list is read (and refreshed in the background).
    std::optional<QList<AppStatus>> statuses;
};
struct CoreFilterCustomStatusesEvent
{
    QString search;
};
struct CoreReRegisterHotkeysEvent
{ };
struct MessengerReadyCoreEvent
{ };
struct GetActualSipStatusEvent
{ };

namespace core_internal {
struct CoreCustomStatusErrorEvent
{ };
/// The service refused a status whose first report it had not answered, when it was sent again.
struct CoreStatusResendRefusedEvent
{
    AppStatus status;
    /// The status turn it was sent in: a newer status decides for itself.
    quint64 turn = 0;
};
struct CoreApplyWrapUpTimeSettingsEvent
{ };
struct CoreWrapUpTimeSettingsUpdatedEvent
{
    Json message;
};
} // namespace core_internal

// --- Messages on the broadcast stream -------------------------------------------------

struct NewDialogNotificationWSSCoreEvent
{
    int dialogsWithoutManager = 0;
};
struct DialogTakenNotificationWSSCoreEvent
{
    int dialogsWithoutManager = 0;
    QList<MessengerDialog> openedDialogs;
};
struct DialogClosedNotificationWSSCoreEvent
{
    int dialogsWithoutManager = 0;
    QList<MessengerDialog> openedDialogs;
};
struct DialogAutoClosedNotificationWSSCoreEvent
{
    int dialogsWithoutManager = 0;
    QList<MessengerDialog> openedDialogs;
    QString dialogId;
};
struct ChatMessageWSSCoreEvent
{
    int dialogsWithoutManager = 0;
    QList<MessengerDialog> openedDialogs;
    MessengerWSSDialogChat update;
};
struct DialogCounterClearedWSSCoreEvent
{
    QString dialogId;
};
struct CoreOpenDialogFromDeepLinkEvent
{
    QString projectId;
    QString dialogId;
};

/// One message of `coreEventStream`.
using CoreEvent = std::variant<NewDialogNotificationWSSCoreEvent, DialogTakenNotificationWSSCoreEvent,
    DialogClosedNotificationWSSCoreEvent, DialogAutoClosedNotificationWSSCoreEvent, ChatMessageWSSCoreEvent,
    DialogCounterClearedWSSCoreEvent, CoreOpenDialogFromDeepLinkEvent>;

} // namespace qv
