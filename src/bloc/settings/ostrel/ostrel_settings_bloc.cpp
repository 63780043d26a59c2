/*
 * Turns each settings event into a one-field change, stores it and then publishes the resulting
 * state. The five handlers differ just in the field they set and the name they log; apply() does
 * the shared work. The first state is read from the repository at construction, and later ones
 * come from apply() after the store has finished.
 */
#include "bloc/settings/ostrel/ostrel_settings_bloc.h"

#include "repositories/settings_repository.h"

namespace qv {

OstrelSettingsState OstrelSettingsState::fromSettings(const OstrelSettings &settings)
{
    // Filled by position, so the order must follow the state's members: top pages comes before all
    // sessions. The last three are all bool, and the compiler would not notice a swap.
    return { settings.periodInDays(), settings.sessionsLimit(), settings.enabledGeneralInfo(),
        settings.enabledTopPagesForPeriod(), settings.enabledAllSessionsForPeriod() };
}

// The repository is used already in the initializer list, so it must not be null.
OstrelSettingsBloc::OstrelSettingsBloc(SettingsRepository *settings, QObject *parent)
    : BaseBloc(OstrelSettingsState::fromSettings(settings->getSettings().ostrelSettings()), parent)
    , m_settings(settings)
{
    log.d(this, QStringLiteral("constructor"));
    on<OstrelSettingsUpdateSessionsLimitEvent>(&OstrelSettingsBloc::onSessionsLimit);
    on<OstrelSettingsUpdatePeriodInDaysEvent>(&OstrelSettingsBloc::onPeriod);
    on<OstrelSettingsUpdateGeneralInfoLimitEvent>(&OstrelSettingsBloc::onGeneralInfo);
    on<OstrelSettingsUpdateAllSessionsForPeriodEvent>(&OstrelSettingsBloc::onAllSessions);
    on<OstrelSettingsUpdateTopPagesForPeriodEvent>(&OstrelSettingsBloc::onTopPages);
}

QStringList OstrelSettingsBloc::periodChoices()
{
    // Strings, because they are compared with the stored text as it stands. The page refers to
    // them by position, so "7" is index 2 and reordering changes what an index means.
    return { QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("14"),
        QStringLiteral("28"), QStringLiteral("60") };
}

QStringList OstrelSettingsBloc::sessionsChoices()
{
    return { QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("25") };
}

QCoro::Task<> OstrelSettingsBloc::onSessionsLimit(OstrelSettingsUpdateSessionsLimitEvent event, Out out)
{
    // Names a single field; the others keep the defaults of Changes.
    const OstrelSettings::Changes changes { .sessionsLimit = event.value };
    co_await apply(QStringLiteral("_ostrelSettingsUpdateSessionsLimitEvent"), changes, out);
}

QCoro::Task<> OstrelSettingsBloc::onPeriod(OstrelSettingsUpdatePeriodInDaysEvent event, Out out)
{
    const OstrelSettings::Changes changes { .periodInDays = event.value };
    co_await apply(QStringLiteral("_ostrelSettingsUpdatePeriodInDaysEvent"), changes, out);
}

QCoro::Task<> OstrelSettingsBloc::onGeneralInfo(OstrelSettingsUpdateGeneralInfoLimitEvent event, Out out)
{
    // Despite "Limit" in the event's name, its value is an on/off switch.
    const OstrelSettings::Changes changes { .enabledGeneralInfo = event.value };
    co_await apply(QStringLiteral("_ostrelSettingsUpdateGeneralInfoLimitEvent"), changes, out);
}

QCoro::Task<> OstrelSettingsBloc::onAllSessions(OstrelSettingsUpdateAllSessionsForPeriodEvent event, Out out)
{
    const OstrelSettings::Changes changes { .enabledAllSessionsForPeriod = event.value };
    co_await apply(QStringLiteral("_ostrelSettingsUpdateAllSessionsForPeriodEvent"), changes, out);
}

QCoro::Task<> OstrelSettingsBloc::onTopPages(OstrelSettingsUpdateTopPagesForPeriodEvent event, Out out)
{
    const OstrelSettings::Changes changes { .enabledTopPagesForPeriod = event.value };
    co_await apply(QStringLiteral("_ostrelSettingsUpdateTopPagesForPeriodEvent"), changes, out);
}

// Parameters are taken by value so that they live in the coroutine's frame across the co_await.
QCoro::Task<> OstrelSettingsBloc::apply(QString handler, OstrelSettings::Changes changes, Out out)
{
    log.d(this, handler);
    try {
        // Starts from the stored settings, not from the bloc's state, and swaps in the one group,
        // so the other groups are written back as just read.
        const Settings stored = m_settings->getSettings();
        const OstrelSettings group = stored.ostrelSettings().copyWith(changes);
        const Settings changed = stored.copyWith({ .ostrelSettings = group });
        co_await m_settings->setSettings(changed);
        // The emitter may be finished by the time the store completes; the change is stored all
        // the same and just the new state is dropped.
        if (out.isDone())
            co_return;
        out(OstrelSettingsState::fromSettings(group));
    } catch (...) {
        // Nothing is rethrown to the handlers. When storing fails, the emit above is skipped and
        // the state keeps its former values.
        log.e(this, handler, LogError::withStack(std::current_exception()));
    }
}

} // namespace qv
