/*
 * Edits two call history settings, the period in days and the limit of calls. The starting state
 * comes from the stored settings; after that each event is stored first and emitted second, and an
 * exception is logged with the state left as it was.
 */
#include "bloc/settings/call_history/call_history_settings_bloc.h"

#include "repositories/settings_repository.h"

namespace qv {

// The repository is dereferenced for the first state and kept unowned for the handlers, so it must
// be non-null and outlive this controller.
CallHistorySettingsBloc::CallHistorySettingsBloc(SettingsRepository *settings, QObject *parent)
    : BaseBloc(CallHistorySettingsState::fromSettings(settings->getSettings().callHistorySettings()), parent)
    , m_settings(settings)
{
    log.d(this, QStringLiteral("constructor"));
    on<CallHistorySettingsUpdatePeriodInDaysEvent>(&CallHistorySettingsBloc::onPeriod);
    on<CallHistorySettingsUpdateCallsLimitEvent>(&CallHistorySettingsBloc::onLimit);
}

QStringList CallHistorySettingsBloc::periodChoices()
{
    // Offered as text, in ascending order. onPeriod() doesn't consult this list, so changing the
    // choices needs no change there.
    return { QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("14"),
        QStringLiteral("28"), QStringLiteral("60") };
}

QStringList CallHistorySettingsBloc::limitChoices()
{
    return { QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("100") };
}

QCoro::Task<> CallHistorySettingsBloc::onPeriod(CallHistorySettingsUpdatePeriodInDaysEvent event, Out out)
{
    log.d(this, QStringLiteral("_callHistorySettingsUpdatePeriodInDaysEvent"));
    try {
        const Settings stored = m_settings->getSettings();
        // Just the period differs in the copy: going from 7 to 14 days with a limit of 50 stores
        // 14 and 50.
        const Settings changed = stored.copyWith({ .callHistorySettings
            = stored.callHistorySettings().copyWith({ .periodInDays = event.periodInDays }) });
        co_await m_settings->setSettings(changed);
        if (out.isDone())
            co_return;
        // Taken after the wait, so a limit emitted meanwhile isn't overwritten with an older one.
        CallHistorySettingsState next = state();
        next.periodInDays = event.periodInDays;
        out(next);
    } catch (...) {
        log.e(this, QStringLiteral("_callHistorySettingsUpdatePeriodInDaysEvent"),
            LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> CallHistorySettingsBloc::onLimit(CallHistorySettingsUpdateCallsLimitEvent event, Out out)
{
    log.d(this, QStringLiteral("_callHistorySettingsUpdateCallsLimitEvent"));
    try {
        const Settings stored = m_settings->getSettings();
        const Settings changed = stored.copyWith({ .callHistorySettings
            = stored.callHistorySettings().copyWith({ .callsLimit = event.callsLimit }) });
        co_await m_settings->setSettings(changed);
        // Past this point the limit is already stored; a finished emitter just means no state is
        // sent.
        if (out.isDone())
            co_return;
        CallHistorySettingsState next = state();
        next.callsLimit = event.callsLimit;
        out(next);
    } catch (...) {
        log.e(this, QStringLiteral("_callHistorySettingsUpdateCallsLimitEvent"),
            LogError::withStack(std::current_exception()));
    }
}

} // namespace qv
