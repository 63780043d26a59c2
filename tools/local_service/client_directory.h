#pragma once

// Who a number belongs to, as the areas of the service that do not own the mini-CRM's cards
// (the CRM stand-in, the call history) ask it.

#include <QString>

#include <optional>
#include <string>

namespace ls {

/// A client card of a project's mini-CRM.
struct ClientCardSummary
{
    qint64 id = 0;
    std::string fullName;
};

/// The first card of `projectId` that holds `number` among its phones.
std::optional<ClientCardSummary> findClientByNumber(qint64 projectId, const QString &number);
/// The card `id` of `projectId`.
std::optional<ClientCardSummary> findClientById(qint64 projectId, qint64 id);

/// Whom a number names for a project: a mini-CRM card, or someone only the CRM knows.
struct KnownPerson
{
    std::string name;
    std::optional<qint64> cardId;
};
std::optional<KnownPerson> findPersonByNumber(qint64 projectId, const QString &number);

/// Whether a SIP login is a line of the demo project's staff (a colleague, not a client).
bool isStaffLine(const QString &login);

} // namespace ls
