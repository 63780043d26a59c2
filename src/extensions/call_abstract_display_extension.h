#pragma once

#include "models/call_history/call_abstract.h"

#include <QString>

#include <functional>

namespace qv {

/// The name the caller-data store knows for a number (the number itself when none).
using TelephonyNameLookup = std::function<QString(const QString &number)>;

/**
 * @brief Display rules of a call-history row that consult the caller-data store.
 *
 * The store is anything with `getTelephonyData(number).name()`, or a name lookup.
 */
namespace CallAbstractDisplayExtension {

/// Whether the list shows the number under the name.
bool shouldShowPhoneNumber(const CallAbstract &row, const TelephonyNameLookup &nameOf);

/// The name shown for the row; `internalOwnCall` is true for an internal own call.
QString getDisplayName(const CallAbstract &row, bool internalOwnCall, const TelephonyNameLookup &nameOf);

template<class Store> bool shouldShowPhoneNumber(const CallAbstract &row, Store &store)
{
    return shouldShowPhoneNumber(
        row, [&store](const QString &number) { return QString(store.getTelephonyData(number).name()); });
}

template<class Store> QString getDisplayName(const CallAbstract &row, bool internalOwnCall, Store &store)
{
    return getDisplayName(row, internalOwnCall,
        [&store](const QString &number) { return QString(store.getTelephonyData(number).name()); });
}

} // namespace CallAbstractDisplayExtension

} // namespace qv
