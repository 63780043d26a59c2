#pragma once

#include "app/app_routes.h"
#include "models/app_status.h"
#include "models/settings/audio_device.h"
#include "models/user.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

/**
 * @brief The main page's state: navigation, connectivity, the agent's status, the version
 * check, closing, the audio devices and the custom statuses. Compared by every field.
 *
 * `user` is the user stored when the controller was made; copyWith never changes it. An
 * omitted copyWith input keeps its field, so no field is cleared through copyWith.
 */
struct CoreState
{
    Q_GADGET
    QML_VALUE_TYPE(coreState)
    Q_PROPERTY(QString pageTitle MEMBER pageTitle CONSTANT)
    Q_PROPERTY(int navigationIndex MEMBER navigationIndex CONSTANT)
    /// The unread count on the messengers item (0: no badge).
    Q_PROPERTY(int messengersBadge READ messengersBadge CONSTANT)
    Q_PROPERTY(bool isInternetAvailable MEMBER isInternetAvailable CONSTANT)
    Q_PROPERTY(qv::AppStatus appStatus MEMBER appStatus CONSTANT)
    Q_PROPERTY(qv::CoreState::NewVersionSeverity newVersionSeverity MEMBER newVersionSeverity CONSTANT)
    Q_PROPERTY(bool closeWindows MEMBER closeWindows CONSTANT)
    Q_PROPERTY(bool confirmedCloseWindows MEMBER confirmedCloseWindows CONSTANT)
    Q_PROPERTY(QString lang MEMBER lang CONSTANT)
    Q_PROPERTY(QDateTime lastCheckVersionTime MEMBER lastCheckVersionTime CONSTANT)
    Q_PROPERTY(QString currentPageName READ currentPageNameText CONSTANT)
    Q_PROPERTY(bool mediaDeviceAccessError MEMBER mediaDeviceAccessError CONSTANT)
    Q_PROPERTY(QList<qv::AudioDevice> listAudioOutputDevices READ outputDevices CONSTANT)
    Q_PROPERTY(QList<qv::AudioDevice> listAudioInputDevices READ inputDevices CONSTANT)
    Q_PROPERTY(QString selectedAudioInputId READ selectedInputId CONSTANT)
    Q_PROPERTY(QString selectedAudioOutputId READ selectedOutputId CONSTANT)
    Q_PROPERTY(bool isAudioDevicesListChanged MEMBER isAudioDevicesListChanged CONSTANT)
    Q_PROPERTY(bool isSpeakerTurnedOn MEMBER isSpeakerTurnedOn CONSTANT)
    Q_PROPERTY(QSize screenSize MEMBER screenSize CONSTANT)
    Q_PROPERTY(bool isAllPermissionsAllowed MEMBER isAllPermissionsAllowed CONSTANT)
    Q_PROPERTY(bool isNotificationsAllowed MEMBER isNotificationsAllowed CONSTANT)
    /// The id of the call page's route when it was last on top (0: never).
    Q_PROPERTY(int callViewRouteId READ callViewRouteId CONSTANT)
    Q_PROPERTY(QList<qv::AppStatus> customStatuses READ customStatusList CONSTANT)
    Q_PROPERTY(QList<qv::AppStatus> filteredCustomStatuses READ filteredCustomStatusList CONSTANT)

public:
    // QML reads capitalised enumeration keys only: each key has a capitalised twin.
    /// The outcome of the last version check, mildest first.
    enum class NewVersionSeverity {
        none,
        minor,
        major,
        critical,
        block,
        None = none,
        Minor = minor,
        Major = major,
        Critical = critical,
        Block = block
    };
    Q_ENUM(NewVersionSeverity)

    /// The messengers item of the bottom navigation: the only one with a badge.
    static constexpr int messengersIndex = 0;
    /// The dial pad: the item shown first.
    static constexpr int initialNavigationIndex = 2;

    QString pageTitle;
    int navigationIndex = initialNavigationIndex;
    QMap<int, int> navigationMenuNotifyValues;
    bool isInternetAvailable = true;
    AppStatus appStatus;
    User user;
    NewVersionSeverity newVersionSeverity = NewVersionSeverity::none;
    bool closeWindows = false;
    bool confirmedCloseWindows = false;
    QString lang;
    QDateTime lastCheckVersionTime;
    std::optional<QString> currentPageName;
    bool mediaDeviceAccessError = false;
    std::optional<QList<AudioDevice>> listAudioOutputDevices;
    std::optional<QList<AudioDevice>> listAudioInputDevices;
    std::optional<AudioDevice> selectedAudioInput;
    std::optional<AudioDevice> selectedAudioOutput;
    bool isAudioDevicesListChanged = false;
    bool isSpeakerTurnedOn = false;
    QSize screenSize { 0, 0 };
    bool isAllPermissionsAllowed = true;
    bool isNotificationsAllowed = true;
    std::optional<RouteEntry> callViewRoute;
    std::optional<QList<AppStatus>> customStatuses;
    std::optional<QList<AppStatus>> filteredCustomStatuses;

    /// copyWith inputs: every field but `user`; an omitted input keeps the field.
    struct Changes
    {
        std::optional<QString> pageTitle {};
        std::optional<int> navigationIndex {};
        std::optional<QMap<int, int>> navigationMenuNotifyValues {};
        std::optional<bool> isInternetAvailable {};
        std::optional<AppStatus> appStatus {};
        std::optional<NewVersionSeverity> newVersionSeverity {};
        std::optional<bool> closeWindows {};
        std::optional<bool> confirmedCloseWindows {};
        std::optional<QString> lang {};
        std::optional<QDateTime> lastCheckVersionTime {};
        std::optional<QString> currentPageName {};
        std::optional<bool> mediaDeviceAccessError {};
        std::optional<QList<AudioDevice>> listAudioOutputDevices {};
        std::optional<QList<AudioDevice>> listAudioInputDevices {};
        std::optional<AudioDevice> selectedAudioInput {};
        std::optional<AudioDevice> selectedAudioOutput {};
        std::optional<bool> isAudioDevicesListChanged {};
        std::optional<bool> isSpeakerTurnedOn {};
        std::optional<QSize> screenSize {};
        std::optional<bool> isAllPermissionsAllowed {};
        std::optional<bool> isNotificationsAllowed {};
        std::optional<RouteEntry> callViewRoute {};
        std::optional<QList<AppStatus>> customStatuses {};
        std::optional<QList<AppStatus>> filteredCustomStatuses {};
    };

    CoreState copyWith(const Changes &changes) const;
    /// A copy whose badge map has the messengers entry set to `count`.
    CoreState addNavigationMenuNotifyIndex(int count) const;
    /// A copy whose badge map lacks the messengers entry.
    CoreState removeNavigationMenuNotifyIndex() const;

    bool operator==(const CoreState &other) const;

    int messengersBadge() const { return navigationMenuNotifyValues.value(messengersIndex, 0); }
    QString currentPageNameText() const { return currentPageName.value_or(QString()); }
    QList<AudioDevice> outputDevices() const { return listAudioOutputDevices.value_or(QList<AudioDevice>()); }
    QList<AudioDevice> inputDevices() const { return listAudioInputDevices.value_or(QList<AudioDevice>()); }
    QString selectedInputId() const { return selectedAudioInput ? selectedAudioInput->id() : QString(); }
    QString selectedOutputId() const { return selectedAudioOutput ? selectedAudioOutput->id() : QString(); }
    int callViewRouteId() const { return callViewRoute ? callViewRoute->id : 0; }
    QList<AppStatus> customStatusList() const { return customStatuses.value_or(QList<AppStatus>()); }
    QList<AppStatus> filteredCustomStatusList() const
    {
        return filteredCustomStatuses.value_or(QList<AppStatus>());
    }
};

/// The severity named `text` ("none" … "block"), or none for any other word.
std::optional<CoreState::NewVersionSeverity> newVersionSeverityFromName(const QString &text);

/// The enumerations of the main page's state as QML reaches them: `CoreState.Block`.
namespace CoreStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(CoreState)
QML_NAMESPACE_EXTENDED(qv::CoreState)
} // namespace CoreStateEnums

} // namespace qv
