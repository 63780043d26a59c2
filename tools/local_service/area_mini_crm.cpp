// The built-in mini-CRM: bearer tokens, client cards in JSON-LD with Hydra paging (50 a
// page), search, one card, creating, changing and deleting cards. The cards live in memory
// and go back to the seeded ones on every reset of the service; the control address
// "/control/minicrm" seeds a larger project ({"clients": 10000}) for the benchmarks.
#include "client_directory.h"
#include "demo_data.h"
#include "service.h"

#include <QCryptographicHash>
#include <QUrl>

#include <algorithm>
#include <cstdio>

#include <map>
#include <memory>

namespace ls {

namespace {

// Serves contact cards over REST handlers that share one Store, created in registerMiniCrmArea and
// captured by each handler that needs cards. A card request passes refuseUnauthorized, which
// yields the project, then cardIdOf, which picks the card from the path; a card of another project
// is answered as not found. Saves run through applyBody on a working copy before the store is
// touched, and replies are built by cardJson and ldJson. The two findClient functions reach the
// same Store through a weak pointer, so they answer nothing when no store is alive.
const QString kBase = QStringLiteral("/minicrm");
constexpr const char *kApiToken = "demo-api-token";
constexpr qint64 kDemoProject = 101;
// Holds the three cards seeded after the demo ones, 1131 to 1133 by default, which a request for
// project 101 must never see.
constexpr qint64 kOtherProject = 202;

// Builds an ordinary JSON response and then overrides only its content type, so status and body
// stay as HttpResponse::json made them.
HttpResponse ldJson(const Json &value, int status = 200)
{
    HttpResponse response = HttpResponse::json(value, status);
    response.contentType = "application/ld+json; charset=utf-8";
    return response;
}

// The status goes out twice, as the HTTP status and as "code" in the body: refusal(404, "Not
// Found") carries {"code": 404, "message": "Not Found"}.
HttpResponse refusal(int status, const std::string &message)
{
    return ldJson(Json { { "code", status }, { "message", message } }, status);
}

/// The token the service issues to a user: derived from the user id, so it survives restarts.
std::string tokenFor(const std::string &userId)
{
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray("minicrm:") + QByteArray::fromStdString(userId), QCryptographicHash::Sha256);
    // The SHA-256 digest gives 64 hex digits and the first 40 are kept, so a token has 44
    // characters. refuseUnauthorized looks for the same "crm." prefix, so the two must change
    // together.
    return "crm." + digest.toHex().left(40).toStdString();
}

// One way to reach a client. The id is unique across the whole store, not just within its card,
// because newDirection draws it from a single counter.
struct Direction
{
    qint64 id = 0;
    std::string type; ///< phone, email, messenger
    std::string name;
    std::string value;
};

struct Card
{
    qint64 id = 0;
    qint64 projectId = 0;
    std::string fullName;
    std::vector<Direction> directions;
    // Seeded cards hold contactLink, googleClientId and origin here, while cards created over REST
    // hold origin alone; cardJson therefore reads each key with a null fallback.
    Json extra = Json::object(); ///< links and ids as the card shows them
};

// The state behind all the handlers. seed() must run before the first use, since it sets both
// counters to their starting values; until then they stand at 1 and there are no cards.
struct Store
{
    std::map<qint64, Card> cards; ///< by id: the list is in id order
    // Only grows between seeds, so the id of a deleted card is not given out again until the next
    // seed.
    qint64 nextCardId = 1;
    qint64 nextDirectionId = 1;

    /// `demoClients` cards of the demo project and three of the other one.
    void seed(int demoClients = 130);
    // Each call uses up an id, even when the caller later drops the direction.
    Direction newDirection(std::string type, std::string name, std::string value)
    {
        return Direction { nextDirectionId++, std::move(type), std::move(name), std::move(value) };
    }
};

const char *kFirstNames[] = { "Anna", "Boris", "Clara", "Dmytro", "Elena", "Felix", "Galina", "Hugo", "Iryna",
    "Jonas", "Kateryna", "Lukas", "Marta", "Nils", "Olena", "Pavlo" };
const char *kLastNames[] = { "Bondar", "Schmidt", "Kovalenko", "Weber", "Melnyk", "Fischer", "Shevchenko",
    "Wagner", "Tkachenko", "Becker", "Kravets" };

// Rebuilds everything from the index i alone, so the same count gives the same cards and ids each
// time. With 130 clients the ids run from 1001 to 1133, and the next created card gets 1134. Card
// 1001 (i = 0) meets all the modulo conditions and takes directions 5001 to 5003; card 1002 has
// only a phone, 5004.
void Store::seed(int demoClients)
{
    cards.clear();
    nextCardId = 1001;
    nextDirectionId = 5001;
    // By default 130 cards of the demo project (pages of 50, 50 and 30), three of the other project.
    for (int i = 0; i < demoClients + 3; ++i) {
        Card card;
        card.id = nextCardId++;
        card.projectId = i < demoClients ? kDemoProject : kOtherProject;
        // The moduli must equal the array lengths, 16 and 11. As they share no factor, a pair of
        // names first repeats after 176 cards, beyond the default 133.
        card.fullName = std::string(kFirstNames[i % 16]) + " " + kLastNames[i % 11];
        // Larger projects get a number in every name, so that a typed name narrows the list.
        if (demoClients > 130)
            card.fullName += " " + std::to_string(i);
        // The client who writes in the messenger's demo dialogue from the same number.
        if (i == 7)
            card.fullName = "Marta Kovalenko";
        char number[32];
        // %04d is a minimum width: i = 7 gives 0007, while i = 10000 gives five digits and a
        // longer number, which still fits the buffer.
        std::snprintf(number, sizeof number, "+38044123%04d", i);
        card.directions.push_back(newDirection("phone", "work", number));
        if (i % 3 == 0)
            card.directions.push_back(
                newDirection("email", "work", "client" + std::to_string(card.id) + "@demo.quorvanta.test"));
        if (i % 5 == 0)
            card.directions.push_back(
                newDirection("messenger", "telegram", "@client" + std::to_string(card.id)));
        card.extra["contactLink"] = i % 4 == 0
            ? Json("https://crm.demo.quorvanta.test/contact/" + std::to_string(card.id))
            : Json(nullptr);
        card.extra["googleClientId"] = i % 6 == 0 ? Json("GA1.1." + std::to_string(card.id)) : Json(nullptr);
        card.extra["origin"] = i % 2 ? "manual" : "import";
        // std::move is only a cast here, so card.id is still intact when it is read as the key;
        // the contents move in the assignment itself.
        cards[card.id] = std::move(card);
    }
}

Json directionJson(const Direction &direction)
{
    // applyBody recognises an existing direction by comparing against this exact "@id" text, such
    // as "/contact_directions/5001", so both places must keep the same format.
    return Json { { "@id", "/contact_directions/" + std::to_string(direction.id) },
        { "@type", "ContactDirections" }, { "id", direction.id }, { "type", direction.type },
        { "name", direction.name }, { "value", direction.value } };
}

// Writes the full set of keys for every card; those with no data behind them go out as fixed
// nulls, an empty list or false, so the shape does not depend on the card.
Json cardJson(const Card &card)
{
    Json json = Json::object();
    json["@id"] = "/contacts/" + std::to_string(card.id);
    json["@type"] = "Contact";
    json["id"] = card.id;
    json["projectId"] = card.projectId;
    json["fullName"] = card.fullName;
    json["contactLink"] = card.extra.value("contactLink", Json(nullptr));
    json["leadLink"] = nullptr;
    json["dealLink"] = nullptr;
    json["responsible"] = nullptr;
    json["externalId"] = nullptr;
    json["leadId"] = nullptr;
    json["staffId"] = nullptr;
    json["googleClientId"] = card.extra.value("googleClientId", Json(nullptr));
    json["origin"] = card.extra.value("origin", Json(nullptr));
    json["syncedAt"] = nullptr;
    Json directions = Json::array();
    for (const auto &direction : card.directions)
        directions.push_back(directionJson(direction));
    json["contactDirections"] = std::move(directions);
    json["organizations"] = Json::array();
    json["photo"] = nullptr;
    json["isImportedFromPhone"] = false;
    return json;
}

// A card matches when the text occurs anywhere in its name or in any direction's value, so part of
// a phone number or of an email finds it as well. An empty search lets every card through.
bool matches(const Card &card, const QString &search)
{
    if (search.isEmpty())
        return true;
    if (QString::fromStdString(card.fullName).contains(search, Qt::CaseInsensitive))
        return true;
    for (const auto &direction : card.directions) {
        if (QString::fromStdString(direction.value).contains(search, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

/// Checks the bearer token and the project header; the project id on success.
std::optional<HttpResponse> refuseUnauthorized(const HttpRequest &request, qint64 &project)
{
    const QByteArray authorization = request.header("authorization");
    // "Bearer " is seven characters long, hence mid(7); a header with nothing after it counts as
    // having no token.
    if (!authorization.startsWith("Bearer ") || authorization.mid(7).isEmpty())
        return refusal(401, "JWT Token not found");
    const QByteArray token = authorization.mid(7);
    if (!token.startsWith("crm."))
        return refusal(401, "Invalid JWT Token");
    bool ok = false;
    project = request.header("x-project-id").toLongLong(&ok);
    if (!ok)
        return refusal(400, "x-project-id is missing");
    return std::nullopt;
}

QString pageUri(int page, const QString &search, int itemsPerPage)
{
    QString uri = QStringLiteral("/contacts?itemsPerPage=%1").arg(itemsPerPage);
    // Percent-encoding keeps a search such as "a&b" in one parameter, as "a%26b"; unencoded, the
    // ampersand would split it when the link is followed.
    if (!search.isEmpty())
        uri += QStringLiteral("&search=") + QString::fromLatin1(QUrl::toPercentEncoding(search));
    return uri + QStringLiteral("&page=%1").arg(page);
}

HttpResponse listCards(const Store &store, qint64 project, const HttpRequest &request)
{
    bool ok = false;
    // The comma expression sets ok for the default of 30, because toInt, which would otherwise set
    // it, does not run.
    const int itemsPerPage = request.query.hasQueryItem(QStringLiteral("itemsPerPage"))
        ? request.query.queryItemValue(QStringLiteral("itemsPerPage")).toInt(&ok)
        : (ok = true, 30);
    const int page = request.query.hasQueryItem(QStringLiteral("page"))
        ? request.query.queryItemValue(QStringLiteral("page")).toInt(&ok)
        : 1;
    // When both parameters are given, ok reflects only the page. A malformed itemsPerPage is still
    // caught, because toInt returns 0 on failure and 0 is below 1.
    if (!ok || itemsPerPage < 1 || page < 1)
        return refusal(400, "Page should not be less than 1");
    const QString search = request.query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded);
    // The pointers refer into store.cards and stay valid because nothing changes the map before
    // the function returns.
    std::vector<const Card *> found;
    for (const auto &[id, card] : store.cards) {
        if (card.projectId == project && matches(card, search))
            found.push_back(&card);
    }
    const int total = int(found.size());
    // Rounds up: 130 cards at 50 a page give (130 + 49) / 50 = 3. The lower bound of 1 keeps
    // hydra:last on a real page when nothing was found.
    const int lastPage = std::max(1, (total + itemsPerPage - 1) / itemsPerPage);
    Json members = Json::array();
    // Page 3 of 130 cards at 50 covers indexes 100 to 129, cut short by total. A page just past
    // the end gives an empty list rather than an error.
    for (int i = (page - 1) * itemsPerPage; i < std::min(total, page * itemsPerPage); ++i)
        members.push_back(cardJson(*found[std::size_t(i)]));
    Json view = Json::object();
    view["@id"] = pageUri(page, search, itemsPerPage).toStdString();
    view["@type"] = "hydra:PartialCollectionView";
    view["hydra:first"] = pageUri(1, search, itemsPerPage).toStdString();
    view["hydra:last"] = pageUri(lastPage, search, itemsPerPage).toStdString();
    // The previous and next links appear only where there is such a page, so a client can follow
    // hydra:next until it is absent.
    if (page > 1)
        view["hydra:previous"] = pageUri(page - 1, search, itemsPerPage).toStdString();
    if (page < lastPage)
        view["hydra:next"] = pageUri(page + 1, search, itemsPerPage).toStdString();
    Json answer = Json::object();
    answer["@context"] = "/contexts/Contact";
    answer["@id"] = "/contacts";
    answer["@type"] = "hydra:Collection";
    answer["hydra:member"] = std::move(members);
    answer["hydra:totalItems"] = total;
    answer["hydra:view"] = std::move(view);
    return ldJson(answer);
}

/// The card id at the end of "/minicrm/contacts/<id>"; 0 for the collection, -1 when not a number.
qint64 cardIdOf(const QString &path)
{
    // The prefix is cut off by length without being compared, so the path must already begin with
    // it. From "/minicrm/contacts/1001" the rest is "/1001", and mid(1) drops the slash.
    const QString rest = path.mid(kBase.size() + QStringLiteral("/contacts").size());
    if (rest.isEmpty() || rest == u"/")
        return 0;
    bool ok = false;
    const qint64 id = rest.mid(1).toLongLong(&ok);
    return ok && id > 0 ? id : -1;
}

/// Reads the body of a save into `card`; an error text when it cannot be used.
std::optional<std::string> applyBody(Store &store, const Json &body, qint64 project, Card &card)
{
    if (!body.is_object())
        return "The body is not a JSON object";
    if (!body.contains("fullName") || !body["fullName"].is_string()
        || body["fullName"].get<std::string>().empty())
        return "fullName: This value should not be blank.";
    if (!body.contains("projectId") || !body["projectId"].is_number_integer()
        || body["projectId"].get<qint64>() != project)
        return "projectId: This value does not match the project.";
    if (!body.contains("contactDirections") || !body["contactDirections"].is_array())
        return "contactDirections: This value should be a list.";
    std::vector<Direction> directions;
    for (const Json &item : body["contactDirections"]) {
        if (!item.is_object())
            return "contactDirections: an element is not an object";
        if (item.contains("@id")) {
            // An existing direction, unchanged or with a new value.
            const std::string ref = item.value("@id", std::string());
            // Looks only among this card's own directions, so a reference to another card's is
            // refused. A card being created has none yet, so any "@id" is refused there.
            const auto found = std::find_if(card.directions.begin(), card.directions.end(),
                [&ref](const Direction &d) { return "/contact_directions/" + std::to_string(d.id) == ref; });
            if (found == card.directions.end())
                return "contactDirections: unknown direction " + ref;
            // Only the value can change; id, type and name stay as stored even if the element
            // carries others.
            Direction kept = *found;
            if (item.contains("value") && item["value"].is_string())
                kept.value = item["value"].get<std::string>();
            directions.push_back(kept);
            continue;
        }
        const std::string type = item.value("type", std::string());
        if (type != "phone" && type != "email" && type != "messenger")
            return "contactDirections: type must be phone, email or messenger";
        if (!item.contains("value") || !item["value"].is_string())
            return "contactDirections: value should not be blank.";
        // A missing or non-string name falls back by type: "telegram" for a messenger, "work" for
        // a phone or an email.
        const std::string name = item.contains("name") && item["name"].is_string()
            ? item["name"].get<std::string>()
            : std::string(type == "messenger" ? "telegram" : "work");
        directions.push_back(store.newDirection(type, name, item["value"].get<std::string>()));
    }
    card.fullName = body["fullName"].get<std::string>();
    card.directions = std::move(directions);
    return std::nullopt;
}

/// The store of the running service, for the other areas' questions.
std::weak_ptr<Store> &sharedStore()
{
    static std::weak_ptr<Store> store;
    return store;
}

ClientCardSummary summaryOf(const Card &card)
{
    return ClientCardSummary { card.id, card.fullName };
}

} // namespace

// Walks the cards in id order, so when several share a number the one with the lowest id wins.
// Only phone directions are compared, and a card of another project is skipped before its numbers
// are looked at.
std::optional<ClientCardSummary> findClientByNumber(qint64 projectId, const QString &number)
{
    const std::shared_ptr<Store> store = sharedStore().lock();
    if (!store)
        return std::nullopt;
    for (const auto &[id, card] : store->cards) {
        if (card.projectId != projectId)
            continue;
        for (const auto &direction : card.directions) {
            if (direction.type == "phone"
                && demo::sameNumber(QString::fromStdString(direction.value), number))
                return summaryOf(card);
        }
    }
    return std::nullopt;
}

// Gives nullopt alike for an unknown id, a card of another project and a store that is gone.
std::optional<ClientCardSummary> findClientById(qint64 projectId, qint64 id)
{
    const std::shared_ptr<Store> store = sharedStore().lock();
    if (!store)
        return std::nullopt;
    const auto found = store->cards.find(id);
    if (found == store->cards.end() || found->second.projectId != projectId)
        return std::nullopt;
    return summaryOf(found->second);
}

void registerMiniCrmArea(Service &service)
{
    auto store = std::make_shared<Store>();
    store->seed();
    sharedStore() = store;
    // Reseeds the object in place instead of making a new one, so the pointers captured by the
    // handlers and the one in sharedStore() keep referring to the live cards.
    service.addResetHook([store] { store->seed(); });
    // {"clients": N}: the demo project holds N cards (the usual ones come back on reset).
    service.addRestRoute(
        "POST", QStringLiteral("/control/minicrm"),
        [store](const HttpRequest &request) {
            Json body;
            try {
                body = Json::parse(request.body.toStdString());
            } catch (const std::exception &) {
                return HttpResponse::json(Json { { "error", "Invalid JSON" } }, 400);
            }
            // A body that is not an object, or has no "clients", becomes null and then fails the
            // integer check below, which must come before get<int>().
            const Json clients = body.is_object() ? body.value("clients", Json()) : Json();
            if (!clients.is_number_integer() || clients.get<int>() < 0 || clients.get<int>() > 200000)
                return HttpResponse::json(Json { { "error", "clients: a count of 0 to 200000" } }, 400);
            store->seed(clients.get<int>());
            return HttpResponse::json(Json { { "ok", true } });
        },
        false);

    service.addRestRoute("POST", kBase + QStringLiteral("/login"), [](const HttpRequest &request) {
        Json body;
        try {
            body = Json::parse(request.body.toStdString());
        } catch (const std::exception &) {
            return refusal(400, "Invalid JSON");
        }
        if (!body.is_object() || !body.contains("id") || !body["id"].is_string())
            return ldJson(Json { { "message", "User id is required" } });
        if (body.value("apitoken", std::string()) != kApiToken)
            return refusal(401, "Invalid credentials");
        return ldJson(Json { { "token", tokenFor(body["id"].get<std::string>()) } });
    });
    service.addRestRoute("GET", kBase + QStringLiteral("/contacts"), [store](const HttpRequest &request) {
        qint64 project = 0;
        if (auto refused = refuseUnauthorized(request, project))
            return *refused;
        const qint64 id = cardIdOf(request.path);
        if (id == 0)
            return listCards(*store, project, request);
        // An id of -1 matches no card, so a path that is not a number ends in the same 404 as an
        // unknown card.
        const auto found = store->cards.find(id);
        if (id < 0 || found == store->cards.end() || found->second.projectId != project)
            return refusal(404, "Not Found");
        return ldJson(cardJson(found->second));
    });
    // Shared by POST and PUT, which differ in where the card comes from, in who assigns the id and
    // in the success status. The checks run in a fixed order, each with its own status: access,
    // content type, JSON syntax, path, then the fields.
    auto save = [store](const HttpRequest &request, bool create) {
        qint64 project = 0;
        if (auto refused = refuseUnauthorized(request, project))
            return *refused;
        // A prefix test, so a header with parameters, such as "application/ld+json;
        // charset=utf-8", is accepted.
        if (!request.header("content-type").startsWith("application/ld+json"))
            return refusal(415, "The content-type is not supported");
        Json body;
        try {
            body = Json::parse(request.body.toStdString());
        } catch (const std::exception &) {
            return refusal(400, "Syntax error");
        }
        const qint64 id = cardIdOf(request.path);
        Card card;
        if (create) {
            if (id != 0)
                return refusal(405, "Method Not Allowed");
            card.projectId = project;
            card.extra["origin"] = "manual";
        } else {
            const auto found = store->cards.find(id);
            if (id <= 0 || found == store->cards.end() || found->second.projectId != project)
                return refusal(404, "Not Found");
            // A copy, so a body that applyBody refuses leaves the stored card unchanged.
            card = found->second;
        }
        if (const auto problem = applyBody(*store, body, project, card))
            return refusal(422, *problem);
        // The id is drawn only after the body was accepted, so a refused create uses up no card
        // id.
        if (create)
            card.id = store->nextCardId++;
        // Inserts a new card or overwrites the one with the same id; card is copied, not moved,
        // because the reply is built from it next.
        store->cards[card.id] = card;
        return ldJson(cardJson(card), create ? 201 : 200);
    };
    service.addRestRoute("POST", kBase + QStringLiteral("/contacts"),
        [save](const HttpRequest &request) { return save(request, true); });
    service.addRestRoute("PUT", kBase + QStringLiteral("/contacts/"),
        [save](const HttpRequest &request) { return save(request, false); });
    service.addRestRoute("DELETE", kBase + QStringLiteral("/contacts/"), [store](const HttpRequest &request) {
        qint64 project = 0;
        if (auto refused = refuseUnauthorized(request, project))
            return *refused;
        const qint64 id = cardIdOf(request.path);
        const auto found = store->cards.find(id);
        if (id <= 0 || found == store->cards.end() || found->second.projectId != project)
            return refusal(404, "Not Found");
        store->cards.erase(found);
        // A 204 reply has no body, so it is built as empty text instead of through ldJson.
        HttpResponse response = HttpResponse::text(QByteArray(), 204);
        return response;
    });
}

} // namespace ls
