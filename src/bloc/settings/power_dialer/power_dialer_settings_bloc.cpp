/*
 * Shows the power dialer's group of the stored settings and writes each change back at once. A
 * choice made by index becomes its text, travels as an event and ends in apply(), which emits the
 * new state only after the settings are stored.
 */
#include "bloc/settings/power_dialer/power_dialer_settings_bloc.h"

#include "repositories/settings_repository.h"

namespace qv {

PowerDialerSettingsState PowerDialerSettingsState::fromSettings(const PowerDialerSettings &settings)
{
    // The values are matched by position with the state's fields. The first two are both texts, so
    // swapping them would still compile.
    return { settings.timeoutBetweenCalls(), settings.dialingDuration(), settings.isPriority() };
}

// `settings` is read before the body runs, so it must not be null; the bloc keeps the pointer
// without owning it.
PowerDialerSettingsBloc::PowerDialerSettingsBloc(SettingsRepository *settings, QObject *parent)
    : BaseBloc(PowerDialerSettingsState::fromSettings(settings->getSettings().powerDialerSettings()), parent)
    , m_settings(settings)
{
    log.d(this, QStringLiteral("constructor"));
    on<PowerDialerSettingsUpdateIsPriorityEvent>(&PowerDialerSettingsBloc::onIsPriority);
    on<PowerDialerSettingsUpdateDialingDurationEvent>(&PowerDialerSettingsBloc::onDialingDuration);
    on<PowerDialerSettingsUpdateTimeoutBetweenCallsEvent>(&PowerDialerSettingsBloc::onTimeoutBetweenCalls);
}

QStringList PowerDialerSettingsBloc::timeoutChoices()
{
    // The page picks by position and timeoutIndex() finds the stored text by exact match: index 3
    // is "60", and a stored "60" gives 3 again.
    return { QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("30"), QStringLiteral("60"),
        QStringLiteral("120"), QStringLiteral("180"), QStringLiteral("300") };
}

QStringList PowerDialerSettingsBloc::durationChoices()
{
    return { QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("45") };
}

void PowerDialerSettingsBloc::chooseTimeout(int index)
{
    const QStringList choices = timeoutChoices();
    // An index outside the list, such as -1 for no selection, changes nothing.
    if (index >= 0 && index < choices.size())
        setTimeoutBetweenCalls(choices.at(index));
}

void PowerDialerSettingsBloc::chooseDuration(int index)
{
    const QStringList choices = durationChoices();
    if (index >= 0 && index < choices.size())
        setDialingDuration(choices.at(index));
}

QCoro::Task<> PowerDialerSettingsBloc::onIsPriority(PowerDialerSettingsUpdateIsPriorityEvent event, Out out)
{
    // Names just the field that changes; copyWith() in apply() fills in the rest from the stored
    // group.
    const PowerDialerSettings::Changes changes { .isPriority = event.value };
    co_await apply(QStringLiteral("_powerDialerSettingsUpdateIsPriorityEvent"), changes, out);
}

QCoro::Task<> PowerDialerSettingsBloc::onDialingDuration(
    PowerDialerSettingsUpdateDialingDurationEvent event, Out out)
{
    const PowerDialerSettings::Changes changes { .dialingDuration = event.value };
    co_await apply(QStringLiteral("_powerDialerSettingsUpdateDialingDurationEvent"), changes, out);
}

QCoro::Task<> PowerDialerSettingsBloc::onTimeoutBetweenCalls(
    PowerDialerSettingsUpdateTimeoutBetweenCallsEvent event, Out out)
{
    const PowerDialerSettings::Changes changes { .timeoutBetweenCalls = event.value };
    co_await apply(QStringLiteral("_powerDialerSettingsUpdateTimeoutBetweenCallsEvent"), changes, out);
}

QCoro::Task<> PowerDialerSettingsBloc::apply(QString handler, PowerDialerSettings::Changes changes, Out out)
{
    log.d(this, handler);
    try {
        // Starts from the settings as stored now, not from this bloc's state, so the other groups
        // are written back with their current values.
        const Settings stored = m_settings->getSettings();
        const PowerDialerSettings group = stored.powerDialerSettings().copyWith(changes);
        const Settings changed = stored.copyWith({ .powerDialerSettings = group });
        co_await m_settings->setSettings(changed);
        if (out.isDone())
            co_return;
        out(PowerDialerSettingsState::fromSettings(group));
    } catch (...) {
        // When storing fails no state is emitted, so the page keeps the previous values.
        log.e(this, handler, LogError::withStack(std::current_exception()));
    }
}

} // namespace qv
