#pragma once

#include "bloc/bloc/base_bloc.h"
#include "models/settings/call_history_settings.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration>

namespace qv {

class SettingsRepository;

/// How far back the call history reaches and how many calls it asks for (both texts).
struct CallHistorySettingsState
{
    Q_GADGET
    QML_VALUE_TYPE(callHistorySettingsState)
    Q_PROPERTY(QString periodInDays MEMBER periodInDays CONSTANT)
    Q_PROPERTY(QString callsLimit MEMBER callsLimit CONSTANT)

public:
    QString periodInDays = QStringLiteral("7");
    QString callsLimit = QStringLiteral("25");

    static CallHistorySettingsState fromSettings(const CallHistorySettings &settings)
    {
        return { settings.periodInDays(), settings.callsLimit() };
    }
    bool operator==(const CallHistorySettingsState &) const = default;
};

struct CallHistorySettingsUpdatePeriodInDaysEvent
{
    QString periodInDays;
};
struct CallHistorySettingsUpdateCallsLimitEvent
{
    QString callsLimit;
};

/**
 * @brief The call-history group of the stored settings. Every change is stored at once; the
 * call history uses it from its next request on.
 */
class CallHistorySettingsBloc : public QV_BLOC(BaseBloc<CallHistorySettingsState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The call history settings page's route provides its controller.")
    Q_PROPERTY(qv::CallHistorySettingsState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QStringList periodChoices READ periodChoices CONSTANT)
    Q_PROPERTY(QStringList limitChoices READ limitChoices CONSTANT)
    /// The stored values among the choices; -1 for a value none of them is.
    Q_PROPERTY(int periodIndex READ periodIndex NOTIFY stateChanged)
    Q_PROPERTY(int limitIndex READ limitIndex NOTIFY stateChanged)

public:
    explicit CallHistorySettingsBloc(SettingsRepository *settings, QObject *parent = nullptr);

    static QStringList periodChoices();
    static QStringList limitChoices();

    Q_INVOKABLE void choosePeriod(int index)
    {
        if (index >= 0 && index < periodChoices().size())
            setPeriodInDays(periodChoices().at(index));
    }
    Q_INVOKABLE void chooseLimit(int index)
    {
        if (index >= 0 && index < limitChoices().size())
            setCallsLimit(limitChoices().at(index));
    }
    int periodIndex() const { return int(periodChoices().indexOf(state().periodInDays)); }
    int limitIndex() const { return int(limitChoices().indexOf(state().callsLimit)); }

private:
    // The page picks a value by its index in the choices (choosePeriod, chooseLimit).
    void setPeriodInDays(const QString &value) { add(CallHistorySettingsUpdatePeriodInDaysEvent { value }); }
    void setCallsLimit(const QString &value) { add(CallHistorySettingsUpdateCallsLimitEvent { value }); }

    using Out = Emitter<CallHistorySettingsState>;

    QCoro::Task<> onPeriod(CallHistorySettingsUpdatePeriodInDaysEvent event, Out out);
    QCoro::Task<> onLimit(CallHistorySettingsUpdateCallsLimitEvent event, Out out);

    SettingsRepository *m_settings;
};

} // namespace qv
