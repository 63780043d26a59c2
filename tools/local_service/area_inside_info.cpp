// CRM caller data and visitors on the site (platform integration), and visitor insight
// (analytics service). The project's CRM knows the clients of its mini-CRM (a project with a
// CRM integration keeps them in step) and a few people of its own (demo::crmPeople): it
// answers who a number, a lead or a CRM contact id belongs to, and nothing for the others.
#include "client_directory.h"
#include "demo_data.h"
#include "service.h"

#include <QDateTime>

namespace ls {

namespace {

// Answers JSON-RPC calls about who a caller is, which visitors are on the site and where a visitor
// came from. A caller lookup goes from the registered handler to callerData, which searches by
// lead or contact id when one is given and by phone number otherwise; the answer overloads then
// bring cards and CRM people into one reply shape. findPersonByNumber offers the number search
// outside the RPC methods, with the same order of sources. Nothing is stored here; visitors and
// insight are built anew for a call.
const QString kIntegration = QStringLiteral("/integration/jsonrpc");
const QString kAnalytics = QStringLiteral("/analytics/jsonrpc");

// Start time and duration come from the same minutesAgo: 3 gives a calldate 180 seconds back, sent
// as text, and a session_duration of 180, sent as a number.
Json visitor(const std::string &clientId, const std::string &name, int minutesAgo)
{
    const qint64 at = QDateTime::currentSecsSinceEpoch() - qint64(minutesAgo) * 60;
    return Json { { "fio", name }, { "userfield", "utm_source=newsletter" }, { "pages", "3" },
        { "current_page", "https://shop.demo.quorvanta.test/pricing" }, { "calldate", std::to_string(at) },
        { "client_id", clientId }, { "session_duration", 60 * minutesAgo }, { "qvrtaContactId", nullptr } };
}

const std::string kCrm = "https://crm.demo.quorvanta.test";

// A missing value and one of another type both come back as an empty string, so callers handle a
// single case.
std::string textParam(const Json &params, const char *key)
{
    const Json value = params.value(key, Json());
    return value.is_string() ? value.get<std::string>() : std::string();
}

/// What the CRM answers for a number it does not know.
Json nobody()
{
    return Json { { "integrationIsActive", true }, { "crmDataIsPresent", false } };
}

// Common shape for the two overloads below; an empty leadId leaves leadLink empty, while
// contactLink is built from the id in either case.
Json answer(qint64 id, const std::string &firstName, const std::string &lastName, const std::string &leadId)
{
    return Json { { "id", id }, { "firstName", firstName }, { "lastName", lastName }, { "patronymic", "" },
        { "contactLink", kCrm + "/contact/" + std::to_string(id) }, { "dealLink", "" },
        { "leadLink", leadId.empty() ? std::string() : kCrm + "/lead/" + leadId },
        { "integrationIsActive", true }, { "crmDataIsPresent", true }, { "organizations", Json::array() } };
}

/// A mini-CRM card as the CRM holds it: the full name split at its first blank.
Json answer(const ClientCardSummary &card)
{
    // Trimming first keeps a leading blank from being taken as the split point. "One Two Three"
    // becomes first name "One" and last name "Two Three".
    const QString name = QString::fromStdString(card.fullName).trimmed();
    const qsizetype blank = name.indexOf(u' ');
    if (blank < 0)
        return answer(card.id, name.toStdString(), std::string(), std::string());
    return answer(
        card.id, name.left(blank).toStdString(), name.mid(blank + 1).trimmed().toStdString(), std::string());
}

Json answer(const demo::CrmPerson &person)
{
    return answer(person.id, person.firstName, person.lastName, person.leadId);
}

Json callerData(const Json &params)
{
    bool numeric = false;
    // projectId has to be a JSON string holding a whole number: "12" passes, while the number 12
    // comes out of textParam empty and ends in the RpcError.
    const qint64 project = QString::fromStdString(textParam(params, "projectId")).toLongLong(&numeric);
    if (!numeric)
        throw RpcError(-32602, "Invalid params: projectId");
    const std::string leadId = textParam(params, "leadId");
    const std::string contactId = textParam(params, "contactId");
    // A known lead or CRM contact is looked up by its id alone.
    if (!leadId.empty() || !contactId.empty()) {
        // CRM people are tried before cards here, the reverse of the number search. The empty
        // checks keep a person without a leadId from matching a request that has none.
        for (const auto &person : demo::crmPeople()) {
            if ((!leadId.empty() && person.leadId == leadId)
                || (!contactId.empty() && std::to_string(person.id) == contactId))
                return answer(person);
        }
        const qint64 cardId = QString::fromStdString(contactId).toLongLong(&numeric);
        if (numeric) {
            if (const auto card = findClientById(project, cardId))
                return answer(*card);
        }
        // A failed id search ends here and does not fall back to callerId.
        return nobody();
    }
    const QString number = QString::fromStdString(textParam(params, "callerId"));
    if (number.isEmpty())
        return nobody();
    // A card of the project wins when the same number also belongs to a CRM person.
    if (const auto card = findClientByNumber(project, number))
        return answer(*card);
    for (const auto &person : demo::crmPeople()) {
        for (const QString &known : person.numbers) {
            if (demo::sameNumber(known, number))
                return answer(person);
        }
    }
    return nobody();
}

} // namespace

// Tries the project's cards, then the CRM people, as callerData does for a number. Only a card
// gives an id; a CRM person comes back with nullopt in its place.
std::optional<KnownPerson> findPersonByNumber(qint64 projectId, const QString &number)
{
    if (const auto card = findClientByNumber(projectId, number))
        return KnownPerson { card->fullName, card->id };
    for (const auto &person : demo::crmPeople()) {
        for (const QString &known : person.numbers) {
            if (demo::sameNumber(known, number))
                return KnownPerson { person.firstName + " " + person.lastName, std::nullopt };
        }
    }
    return std::nullopt;
}

void registerInsideInfoArea(Service &service)
{
    service.addRpcMethod(
        kIntegration, QStringLiteral("getCallerDataFromCRM"), [](const Json &params, const HttpRequest &) {
            if (!params.contains("projectId") || !params.contains("callerId"))
                throw RpcError(-32602, "Invalid params");
            return callerData(params);
        });
    service.addRpcMethod(
        kIntegration, QStringLiteral("getRealtimeUsers"), [](const Json &params, const HttpRequest &) {
            if (!params.contains("projectId"))
                throw RpcError(-32602, "Invalid params");
            Json visitors = Json::object();
            visitors["v-88"] = visitor("88", "Web visitor 88", 3);
            visitors["v-12"] = visitor("12", "Web visitor 12", 9);
            visitors["v-40"] = visitor("40", "", 1);
            return visitors;
        });
    service.addRpcMethod(
        kAnalytics, QStringLiteral("getQevOstrelData"), [](const Json &params, const HttpRequest &request) {
            if (request.header("apikey").isEmpty())
                throw RpcError(-32001, "Unauthorized");
            // A missing clientId gives an empty string and so gets the same fixed insight as a
            // known one; just the literal "unknown" leads to the error.
            const std::string clientId = params.value("clientId", std::string());
            if (clientId == "unknown")
                throw RpcError(32404, "Client not found");
            return Json { { "device", "desktop" }, { "browser", "Firefox" }, { "city", "Berlin" },
                { "countryIso", "DE" }, { "source", "google" }, { "medium", "cpc" }, { "campaign", "winter" },
                { "countOfPagesViews", 12 }, { "totalCalls", 2 }, { "sessionsForPeriod", 3 },
                { "topPageviews", Json::array() } };
        });
}

} // namespace ls
