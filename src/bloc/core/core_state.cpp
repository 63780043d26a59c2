/*
 * Treats the main page's state as a value: each operation that changes something works on a copy
 * and returns it, leaving the original as it was. The copying and the comparison both name the
 * fields by hand, so a new field must be added to each list, or it would be dropped from updates
 * or ignored when states are compared. A separate lookup turns a severity word into its
 * enumeration value.
 */
#include "bloc/core/core_state.h"

namespace qv {

namespace {

// Presence decides, not the value: an input holding false or an empty string still overwrites the
// field.
template<class T> void take(T &field, const std::optional<T> &value)
{
    if (value)
        field = *value;
}

// Needed beside take() because there an optional field would make T deduce as both optional<X> and
// X, which does not compile.
template<class T> void takeOptional(std::optional<T> &field, const std::optional<T> &value)
{
    if (value)
        field = *value;
}

} // namespace

CoreState CoreState::copyWith(const Changes &c) const
{
    CoreState s = *this;
    take(s.pageTitle, c.pageTitle);
    take(s.navigationIndex, c.navigationIndex);
    // The map is replaced whole, not merged: an input holding only entry 0 drops every other
    // entry.
    take(s.navigationMenuNotifyValues, c.navigationMenuNotifyValues);
    take(s.isInternetAvailable, c.isInternetAvailable);
    take(s.appStatus, c.appStatus);
    take(s.newVersionSeverity, c.newVersionSeverity);
    take(s.closeWindows, c.closeWindows);
    take(s.confirmedCloseWindows, c.confirmedCloseWindows);
    take(s.lang, c.lang);
    take(s.lastCheckVersionTime, c.lastCheckVersionTime);
    takeOptional(s.currentPageName, c.currentPageName);
    take(s.mediaDeviceAccessError, c.mediaDeviceAccessError);
    takeOptional(s.listAudioOutputDevices, c.listAudioOutputDevices);
    takeOptional(s.listAudioInputDevices, c.listAudioInputDevices);
    takeOptional(s.selectedAudioInput, c.selectedAudioInput);
    takeOptional(s.selectedAudioOutput, c.selectedAudioOutput);
    take(s.isAudioDevicesListChanged, c.isAudioDevicesListChanged);
    take(s.isSpeakerTurnedOn, c.isSpeakerTurnedOn);
    take(s.screenSize, c.screenSize);
    take(s.isAllPermissionsAllowed, c.isAllPermissionsAllowed);
    take(s.isNotificationsAllowed, c.isNotificationsAllowed);
    takeOptional(s.callViewRoute, c.callViewRoute);
    takeOptional(s.customStatuses, c.customStatuses);
    takeOptional(s.filteredCustomStatuses, c.filteredCustomStatuses);
    return s;
}

// Sets the count rather than adding to it: 3 followed by 5 leaves 5, not 8. A count of 0 keeps an
// entry, which shows no badge yet compares unequal to a state without one.
CoreState CoreState::addNavigationMenuNotifyIndex(int count) const
{
    CoreState s = *this;
    s.navigationMenuNotifyValues.insert(messengersIndex, count);
    return s;
}

// With no entry present the copy equals the original.
CoreState CoreState::removeNavigationMenuNotifyIndex() const
{
    CoreState s = *this;
    s.navigationMenuNotifyValues.remove(messengersIndex);
    return s;
}

namespace {

// Routes match on id and name alone; a difference elsewhere in the entry does not make two states
// differ.
bool sameRoute(const std::optional<RouteEntry> &a, const std::optional<RouteEntry> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Past the check above both are present or both absent, so testing one is enough before
    // dereferencing the two.
    return !a || (a->id == b->id && a->name == b->name);
}

} // namespace

// Optional fields compare with their presence: a device list not yet set differs from an empty
// one, although outputDevices() returns an empty list for both.
bool CoreState::operator==(const CoreState &o) const
{
    return pageTitle == o.pageTitle && navigationIndex == o.navigationIndex
        && navigationMenuNotifyValues == o.navigationMenuNotifyValues
        && isInternetAvailable == o.isInternetAvailable && appStatus == o.appStatus && user == o.user
        && newVersionSeverity == o.newVersionSeverity && closeWindows == o.closeWindows
        && confirmedCloseWindows == o.confirmedCloseWindows && lang == o.lang
        && lastCheckVersionTime == o.lastCheckVersionTime && currentPageName == o.currentPageName
        && mediaDeviceAccessError == o.mediaDeviceAccessError
        && listAudioOutputDevices == o.listAudioOutputDevices
        && listAudioInputDevices == o.listAudioInputDevices && selectedAudioInput == o.selectedAudioInput
        && selectedAudioOutput == o.selectedAudioOutput
        && isAudioDevicesListChanged == o.isAudioDevicesListChanged
        && isSpeakerTurnedOn == o.isSpeakerTurnedOn && screenSize == o.screenSize
        && isAllPermissionsAllowed == o.isAllPermissionsAllowed
        && isNotificationsAllowed == o.isNotificationsAllowed && sameRoute(callViewRoute, o.callViewRoute)
        && customStatuses == o.customStatuses && filteredCustomStatuses == o.filteredCustomStatuses;
}

// The match is exact and case-sensitive: "block" gives S::block, while "Block" gives nullopt. The
// word "none" gives a present S::none, so a caller can tell it from an unknown word.
std::optional<CoreState::NewVersionSeverity> newVersionSeverityFromName(const QString &text)
{
    using S = CoreState::NewVersionSeverity;
    static const std::pair<const char *, S> names[] = {
        { "none", S::none },
        { "minor", S::minor },
        { "major", S::major },
        { "critical", S::critical },
        { "block", S::block },
    };
    for (const auto &[name, value] : names) {
        if (text == QLatin1String(name))
            return value;
    }
    return std::nullopt;
}

} // namespace qv
