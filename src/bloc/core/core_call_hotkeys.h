#pragma once

#include "bloc/bloc/bloc.h"
#include "bloc/core/core_events.h"
#include "bloc/core/core_unit_host.h"
#include "bloc/voip/voip_port.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <variant>

namespace qv {

class CoreHotkeys;

/**
 * @brief The two system-wide call hotkeys: one answers the first ringing incoming call, the
 * other rejects it or, with none ringing, ends the call being set up. Registered when the
 * main page opens (where the platform has hotkeys), again after the hotkey settings change,
 * and dropped when it closes. It owns no part of the main page's state.
 */
class CoreCallHotkeys : public QObject
{
    Q_OBJECT

public:
    /// What the unit hands back to the controller.
    using Request = std::variant<CoreReRegisterHotkeysEvent>;
    using Host = CoreUnitHost<Request>;
    using Out = Emitter<CoreState>;

    /// Without `hotkeys` (or where the platform has none) nothing is registered.
    CoreCallHotkeys(CoreHotkeys *hotkeys, VoIPPort voip, Host host);

    /// Registers the call hotkeys.
    void start();
    /// Drops every hotkey of the application (the controller closes).
    void stop();

    /// Answers the first ringing incoming call.
    void pickup();
    /// Rejects the first ringing incoming call, else ends the active call being set up.
    void declineOrEnd();

    // The handler of the unit's event.
    QCoro::Task<> reRegister(CoreReRegisterHotkeysEvent event, Out out);

Q_SIGNALS:
    /// What a hotkey did, for a snack bar.
    void hotkeyAction(const QString &message);

private:
    bool isSupported() const;

    CoreHotkeys *m_hotkeys;
    VoIPPort m_voip;
    Host m_host;
};

} // namespace qv
