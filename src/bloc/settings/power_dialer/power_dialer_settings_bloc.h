#pragma once

#include "bloc/bloc/base_bloc.h"
#include "models/settings/power_dialer_settings.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration>

namespace qv {

class SettingsRepository;

/// The power dialer's pace as stored (texts holding whole seconds).
struct PowerDialerSettingsState
{
    Q_GADGET
    QML_VALUE_TYPE(powerDialerSettingsState)
    Q_PROPERTY(QString timeoutBetweenCalls MEMBER timeoutBetweenCalls CONSTANT)
    Q_PROPERTY(QString dialingDuration MEMBER dialingDuration CONSTANT)
    Q_PROPERTY(bool isPriority MEMBER isPriority CONSTANT)

public:
    QString timeoutBetweenCalls = QStringLiteral("60");
    QString dialingDuration = QStringLiteral("30");
    bool isPriority = false;

    static PowerDialerSettingsState fromSettings(const PowerDialerSettings &settings);
    bool operator==(const PowerDialerSettingsState &) const = default;
};

struct PowerDialerSettingsUpdateIsPriorityEvent
{
    bool value = false;
};
struct PowerDialerSettingsUpdateDialingDurationEvent
{
    QString value;
};
struct PowerDialerSettingsUpdateTimeoutBetweenCallsEvent
{
    QString value;
};

/**
 * @brief The power-dialer group of the stored settings: the pause between two campaign
 * calls, how long one may ring, and whether incoming calls are declined while the dialer runs.
 *
 * Every change is stored at once; the power dialer reads the values at its next call.
 */
class PowerDialerSettingsBloc : public QV_BLOC(BaseBloc<PowerDialerSettingsState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The power dialer settings page's route provides its controller.")
    Q_PROPERTY(qv::PowerDialerSettingsState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QStringList timeoutChoices READ timeoutChoices CONSTANT)
    Q_PROPERTY(QStringList durationChoices READ durationChoices CONSTANT)
    /// The stored values among the choices; -1 for a value none of them is (one that came
    /// from another installation through the service's copy): the drop-down then shows it as
    /// it is until the agent picks a choice.
    Q_PROPERTY(int timeoutIndex READ timeoutIndex NOTIFY stateChanged)
    Q_PROPERTY(int durationIndex READ durationIndex NOTIFY stateChanged)

public:
    explicit PowerDialerSettingsBloc(SettingsRepository *settings, QObject *parent = nullptr);

    static QStringList timeoutChoices();
    static QStringList durationChoices();

    Q_INVOKABLE void setIsPriority(bool value) { add(PowerDialerSettingsUpdateIsPriorityEvent { value }); }
    Q_INVOKABLE void chooseTimeout(int index);
    Q_INVOKABLE void chooseDuration(int index);
    int timeoutIndex() const { return int(timeoutChoices().indexOf(state().timeoutBetweenCalls)); }
    int durationIndex() const { return int(durationChoices().indexOf(state().dialingDuration)); }

private:
    // The page picks a value by its index in the choices (chooseDuration, chooseTimeout).
    void setDialingDuration(const QString &value)
    {
        add(PowerDialerSettingsUpdateDialingDurationEvent { value });
    }
    void setTimeoutBetweenCalls(const QString &value)
    {
        add(PowerDialerSettingsUpdateTimeoutBetweenCallsEvent { value });
    }

    using Out = Emitter<PowerDialerSettingsState>;

    QCoro::Task<> onIsPriority(PowerDialerSettingsUpdateIsPriorityEvent event, Out out);
    QCoro::Task<> onDialingDuration(PowerDialerSettingsUpdateDialingDurationEvent event, Out out);
    QCoro::Task<> onTimeoutBetweenCalls(PowerDialerSettingsUpdateTimeoutBetweenCallsEvent event, Out out);
    /// Stores the group with `changes` and emits the stored group.
    QCoro::Task<> apply(QString handler, PowerDialerSettings::Changes changes, Out out);

    SettingsRepository *m_settings;
};

} // namespace qv
