#include "extensions/call_abstract_display_extension.h"

namespace qv::CallAbstractDisplayExtension {

namespace {

/// The store's name for the row's number when it is a real name (not the number).
QString knownName(const CallAbstract &row, const TelephonyNameLookup &nameOf)
{
    const QString number = row.getCallerNumber();
    const QString name = nameOf ? nameOf(number) : QString();
    return name.isEmpty() || name == number ? QString() : name;
}

} // namespace

bool shouldShowPhoneNumber(const CallAbstract &row, const TelephonyNameLookup &nameOf)
{
    return !row.clientName().isEmpty() || !knownName(row, nameOf).isEmpty();
}

QString getDisplayName(const CallAbstract &row, bool internalOwnCall, const TelephonyNameLookup &nameOf)
{
    if (internalOwnCall)
        return row.caller();
    if (!row.clientName().isEmpty())
        return row.clientName();
    const QString name = knownName(row, nameOf);
    return name.isEmpty() ? row.getFormattedCallerNumber() : name;
}

} // namespace qv::CallAbstractDisplayExtension
