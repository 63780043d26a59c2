#pragma once

#include "models/calls/power_dialer.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

/**
 * @brief The power dialer's state: fetching the next row (loading), failed (error) or loaded
 * with its flags, the countdown and the row being called.
 *
 * Two loaded states are equal when their flags and countdown are; the row takes no part, so
 * a state that differs only in its row replaces nothing.
 */
struct PowerDialerState
{
    Q_GADGET
    QML_VALUE_TYPE(powerDialerState)
    Q_PROPERTY(qv::PowerDialerState::Status status MEMBER status CONSTANT)
    Q_PROPERTY(QString errorText MEMBER errorText CONSTANT)
    Q_PROPERTY(bool isPaused MEMBER isPaused CONSTANT)
    Q_PROPERTY(bool isTimer MEMBER isTimer CONSTANT)
    Q_PROPERTY(int timeToCall MEMBER timeToCall CONSTANT)
    Q_PROPERTY(bool isStarted MEMBER isStarted CONSTANT)
    Q_PROPERTY(bool campaignsHasNumbersForPowerDialer MEMBER campaignsHasNumbersForPowerDialer CONSTANT)
    Q_PROPERTY(bool hasAccessToPowerDialer MEMBER hasAccessToPowerDialer CONSTANT)
    Q_PROPERTY(QString phoneNumber READ phoneNumber CONSTANT)
    Q_PROPERTY(QString contactName READ contactName CONSTANT)
    /// The panel is shown: loading, error, or loaded with access and numbers.
    Q_PROPERTY(bool visible READ isVisible CONSTANT)
    /// A row is being dialled: the call page is due (unless a page is shown over the main page).
    Q_PROPERTY(bool opensCallView READ opensCallView CONSTANT)
    /// "mm:ss" of `timeToCall`.
    Q_PROPERTY(QString countdownText READ countdownText CONSTANT)

public:
    // QML reads capitalised enumeration keys only (PowerDialerState.Loaded).
    enum class Status { loading, error, loaded, Loading = loading, Error = error, Loaded = loaded };
    Q_ENUM(Status)

    Status status = Status::loaded;
    QString errorText;
    bool isPaused = false;
    bool isTimer = false;
    int timeToCall = 0;
    bool isStarted = false;
    bool campaignsHasNumbersForPowerDialer = false;
    bool hasAccessToPowerDialer = false;
    std::optional<PowerDialer> powerDialerData;

    static PowerDialerState loading()
    {
        PowerDialerState state;
        state.status = Status::loading;
        return state;
    }
    static PowerDialerState error(const QString &text)
    {
        PowerDialerState state;
        state.status = Status::error;
        state.errorText = text;
        return state;
    }
    /// A stopped loaded state with the two campaign flags.
    static PowerDialerState stopped(bool hasNumbers, bool hasAccess)
    {
        PowerDialerState state;
        state.campaignsHasNumbersForPowerDialer = hasNumbers;
        state.hasAccessToPowerDialer = hasAccess;
        return state;
    }

    bool isLoaded() const { return status == Status::loaded; }
    /// Started, not paused, with access and numbers (true while the next row is fetched).
    bool isRunning() const;
    bool isVisible() const;
    QString phoneNumber() const { return powerDialerData ? powerDialerData->phoneNumber() : QString(); }
    QString contactName() const { return powerDialerData ? powerDialerData->fio() : QString(); }
    QString countdownText() const;
    bool opensCallView() const { return isLoaded() && isStarted && timeToCall == 0 && !isTimer && !isPaused; }

    bool operator==(const PowerDialerState &o) const
    {
        return status == o.status && errorText == o.errorText && isPaused == o.isPaused
            && isTimer == o.isTimer && timeToCall == o.timeToCall && isStarted == o.isStarted
            && campaignsHasNumbersForPowerDialer == o.campaignsHasNumbersForPowerDialer
            && hasAccessToPowerDialer == o.hasAccessToPowerDialer;
    }
};

/// The enumerations of the power dialer's state as QML reaches them: `PowerDialerState.Loaded`.
namespace PowerDialerStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(PowerDialerState)
QML_NAMESPACE_EXTENDED(qv::PowerDialerState)
} // namespace PowerDialerStateEnums

} // namespace qv
