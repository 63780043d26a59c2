/*
 * Declares the state, events and controller through which a QML page shows and edits one group of
 * settings. The page calls an invokable, which adds an event; the matching handler stores the
 * change and emits a new state, and stateChanged then refreshes the state and both indexes. Period
 * and session limit travel as text but are picked by position in fixed lists, while the three
 * switches pass their bool directly.
 */
#pragma once

#include "bloc/bloc/base_bloc.h"
#include "models/settings/ostrel_settings.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration>

namespace qv {

// A forward declaration is enough, since the class holds just a pointer to it.
class SettingsRepository;

/// What the visitor-insight panel asks for and which of its parts it shows.
struct OstrelSettingsState
{
    // A gadget has no signals, so its properties are CONSTANT: QML sees a change when the bloc's
    // state property is replaced as a whole.
    Q_GADGET
    QML_VALUE_TYPE(ostrelSettingsState)
    Q_PROPERTY(QString periodInDays MEMBER periodInDays CONSTANT)
    Q_PROPERTY(QString sessionsLimit MEMBER sessionsLimit CONSTANT)
    Q_PROPERTY(bool enabledGeneralInfo MEMBER enabledGeneralInfo CONSTANT)
    Q_PROPERTY(bool enabledTopPagesForPeriod MEMBER enabledTopPagesForPeriod CONSTANT)
    Q_PROPERTY(bool enabledAllSessionsForPeriod MEMBER enabledAllSessionsForPeriod CONSTANT)

public:
    // These defaults apply to a state built without settings; fromSettings() overwrites all five.
    // "7" and "10" are both among the offered choices.
    QString periodInDays = QStringLiteral("7");
    QString sessionsLimit = QStringLiteral("10");
    bool enabledGeneralInfo = true;
    bool enabledTopPagesForPeriod = true;
    bool enabledAllSessionsForPeriod = true;

    static OstrelSettingsState fromSettings(const OstrelSettings &settings);
    // Memberwise, so a field added later joins the comparison by itself.
    bool operator==(const OstrelSettingsState &) const = default;
};

// The text comes from sessionsChoices() by way of chooseSessions(), so the page cannot send a free
// value.
struct OstrelSettingsUpdateSessionsLimitEvent
{
    QString value;
};
struct OstrelSettingsUpdatePeriodInDaysEvent
{
    QString value;
};
struct OstrelSettingsUpdateGeneralInfoLimitEvent
{
    bool value = true;
};
struct OstrelSettingsUpdateAllSessionsForPeriodEvent
{
    bool value = true;
};
struct OstrelSettingsUpdateTopPagesForPeriodEvent
{
    bool value = true;
};

/**
 * @brief The visitor-insight group of the stored settings. Every change is stored at once;
 * the panel uses it from its next request on.
 */
class OstrelSettingsBloc : public QV_BLOC(BaseBloc<OstrelSettingsState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The visitor-insight settings page's route provides its controller.")
    Q_PROPERTY(qv::OstrelSettingsState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QStringList periodChoices READ periodChoices CONSTANT)
    Q_PROPERTY(QStringList sessionsChoices READ sessionsChoices CONSTANT)
    /// The stored values among the choices; -1 for a value none of them is.
    Q_PROPERTY(int periodIndex READ periodIndex NOTIFY stateChanged)
    Q_PROPERTY(int sessionsIndex READ sessionsIndex NOTIFY stateChanged)

public:
    explicit OstrelSettingsBloc(SettingsRepository *settings, QObject *parent = nullptr);

    static QStringList periodChoices();
    static QStringList sessionsChoices();

    // The setters return nothing: the outcome shows in the state once the change is stored.
    Q_INVOKABLE void setGeneralInfo(bool value) { add(OstrelSettingsUpdateGeneralInfoLimitEvent { value }); }
    Q_INVOKABLE void setAllSessions(bool value)
    {
        add(OstrelSettingsUpdateAllSessionsForPeriodEvent { value });
    }
    Q_INVOKABLE void setTopPages(bool value) { add(OstrelSettingsUpdateTopPagesForPeriodEvent { value }); }
    Q_INVOKABLE void choosePeriod(int index)
    {
        // An index outside the list, such as the -1 of an empty selection, is ignored and adds no
        // event. With six choices, 2 picks "7" and 6 does nothing.
        if (index >= 0 && index < periodChoices().size())
            setPeriodInDays(periodChoices().at(index));
    }
    Q_INVOKABLE void chooseSessions(int index)
    {
        // The same guard over four entries: 3 picks "25", 4 is ignored.
        if (index >= 0 && index < sessionsChoices().size())
            setSessionsLimit(sessionsChoices().at(index));
    }
    // The reverse of choosePeriod(): a state of "14" gives 3. It is worked out from the state on
    // each read, hence the stateChanged notification on the property.
    int periodIndex() const { return int(periodChoices().indexOf(state().periodInDays)); }
    int sessionsIndex() const { return int(sessionsChoices().indexOf(state().sessionsLimit)); }

private:
    // The page picks a value by its index in the choices (choosePeriod, chooseSessions).
    void setSessionsLimit(const QString &value) { add(OstrelSettingsUpdateSessionsLimitEvent { value }); }
    void setPeriodInDays(const QString &value) { add(OstrelSettingsUpdatePeriodInDaysEvent { value }); }

    using Out = Emitter<OstrelSettingsState>;

    // Handlers take their event by value, because a coroutine can outlast the caller's object
    // while it waits for the store.
    QCoro::Task<> onSessionsLimit(OstrelSettingsUpdateSessionsLimitEvent event, Out out);
    QCoro::Task<> onPeriod(OstrelSettingsUpdatePeriodInDaysEvent event, Out out);
    QCoro::Task<> onGeneralInfo(OstrelSettingsUpdateGeneralInfoLimitEvent event, Out out);
    QCoro::Task<> onAllSessions(OstrelSettingsUpdateAllSessionsForPeriodEvent event, Out out);
    QCoro::Task<> onTopPages(OstrelSettingsUpdateTopPagesForPeriodEvent event, Out out);
    /// Stores the group with `changes` and emits the stored group.
    QCoro::Task<> apply(QString handler, OstrelSettings::Changes changes, Out out);

    // Not owned; it must outlive the bloc, whose handlers use it for every change.
    SettingsRepository *m_settings;
};

} // namespace qv
