/*
 * Talks to the mini-CRM over HTTP and turns its JSON answers into cards, card pages, caller
 * records and access tokens. An operation hands a log text and a coroutine to operation(); the
 * coroutine builds the address with a static helper or from base(), sends the request, and raises
 * HTTP errors before it looks at the body. Operations on contacts first put the user's token and
 * project header on the instance's client, while getAccess posts its credentials in the body. The
 * static helpers take all their input as arguments, so addresses, bodies and answer readings can
 * be checked without a request.
 */
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"

#include "api/api_endpoints.h"
#include "app/app_config.h"
#include "data_providers/api_data_providers/domain_api_support.h"
#include "services/helpers/check_helper.h"
#include "services/helpers/transformer_helper.h"

#include <stdexcept>

namespace qv {

namespace {

QString base()
{
    return ApiEndpoints::resolve(appConfig.stage().miniCRM());
}

/// The mini-CRM reports a refusal as an object with a "message".
void throwOnMessage(const Json &answer)
{
    // An answer that is not an object, or whose message is null, passes through to the caller's
    // own reader. Callers run this after raiseIfError, so it catches refusals that arrive with a
    // successful status.
    if (answer.is_object()) {
        const auto found = answer.find("message");
        if (found != answer.end() && !found->is_null())
            throw ErrorResponse(jsonTextForm(*found));
    }
}

/// A page number of a Hydra URI as a decimal integer; none when the URI has no page.
std::optional<qint64> pageOf(const Json &uri)
{
    // Null stands for a link that is absent, because memberOrNull returns null for a missing
    // member.
    if (uri.is_null())
        return std::nullopt;
    if (!uri.is_string())
        throw JsonReadError(QStringLiteral("ClientsData"), QStringLiteral("hydra:view"),
            QStringLiteral("holds a page address that is not a text"));
    const std::optional<QString> page
        = TransformerHelper::getQueryParameterFromUri(toQString(uri.get<std::string>()));
    if (!page)
        return std::nullopt;
    bool ok = false;
    // The whole parameter must be a number: "3" gives 3, while "3a" fails and throws instead of
    // being taken as page 3.
    const qint64 number = page->toLongLong(&ok, 10);
    if (!ok)
        throw std::runtime_error("the page parameter of a Hydra address is not a decimal number");
    return number;
}

// Lets a missing member and an explicit null be handled alike. The result refers either to the
// shared static null or into the given object, so that object must outlive it; a temporary must
// not be passed.
const Json &memberOrNull(const Json &object, const char *key)
{
    static const Json null;
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

} // namespace

MiniCrmAPIDataProvider::MiniCrmAPIDataProvider(std::unique_ptr<ApiClient> client, QObject *parent)
    : APIDataProvider(std::move(client), parent)
{ }

void MiniCrmAPIDataProvider::setProjectHeaders(const User &user, bool jsonLd)
{
    // A user without mini-CRM access gets an empty token here rather than an error, so the request
    // still goes out and the service decides on it.
    const QString token = user.miniCrmAccess() ? user.miniCrmAccess()->token() : QString();
    QMap<QString, QString> headers { { QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token },
        { QStringLiteral("x-project-id"), QString::number(user.id()) } };
    if (jsonLd)
        headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/ld+json"));
    apiClient().setHeaders(headers);
}

QString MiniCrmAPIDataProvider::expiryFrom(const QDateTime &now)
{
    // The text carries no time zone, so whoever reads it back must take it as local time. The hour
    // is added to the date and time together: 23:30:00 becomes 00:30:00 of the next day.
    return now.toLocalTime().addSecs(3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString MiniCrmAPIDataProvider::clientsListUrl(const QString &base, qint64 page, const QString &search)
{
    QString url = base + QStringLiteral("/contacts?itemsPerPage=") + QString::number(itemsPerPage)
        + QStringLiteral("&page=") + QString::number(page);
    if (!search.isEmpty())
        url += QStringLiteral("&search=") + DomainApi::encodeComponent(search);
    return url;
}

QString MiniCrmAPIDataProvider::callerSearchUrl(
    const QString &base, const QString &number, const std::optional<QString> &id)
{
    // A given id wins and the number is then ignored. This address answers with the card itself,
    // not a collection, which is why readCallerData has to be told which form was requested.
    if (id)
        return base + QStringLiteral("/contacts/") + DomainApi::encodeComponent(*id);
    // Only text that is not a name goes through the phone number clearing; a name is searched for
    // as it was given.
    const QString search = checkIsName(number) ? number : TransformerHelper::clearedPhoneNumber(number);
    // The leading "+" of a number is encoded too: a bare "+" in a query reads as a blank.
    return base + QStringLiteral("/contacts?search=") + DomainApi::encodeComponent(search)
        + QStringLiteral("&itemsPerPage=1&page=1");
}

ClientsData MiniCrmAPIDataProvider::readClientsPage(const Json &answer, qint64 requestedPage)
{
    const JsonReader reader(answer, QStringLiteral("ClientsData"));
    const qint64 totalItems = reader.optInt("hydra:totalItems", 0);
    const Json &members = reader.requireArray("hydra:member");
    // A list answer always describes its page; a missing view is an unexpected answer.
    const Json &view = memberOrNull(answer, "hydra:view");
    if (!view.is_object())
        throw JsonReadError(
            QStringLiteral("ClientsData"), QStringLiteral("hydra:view"), QStringLiteral("is not an object"));
    qint64 currentPage = requestedPage;
    qint64 nextPage = requestedPage;
    // Only a full page can have a successor, so the links are read only then. With page 2
    // requested and 50 members, a next link to page 3 gives current 2 and next 3. With 49 members,
    // or with no next link, both stay 2: equal values mean there is no further page.
    if (members.size() == std::size_t(itemsPerPage)) {
        const std::optional<qint64> viewPage = pageOf(memberOrNull(view, "@id"));
        const std::optional<qint64> nextFromView = pageOf(memberOrNull(view, "hydra:next"));
        if (viewPage)
            currentPage = *viewPage;
        nextPage = nextFromView.value_or(currentPage);
    }
    QList<Client> clients
        = DomainApi::readEach<Client>(members, QStringLiteral("getClientsList"), &Client::fromJson);
    return ClientsData(std::move(clients), totalItems, currentPage, nextPage);
}

CRMCallData MiniCrmAPIDataProvider::readCallerData(const Json &answer, bool byId)
{
    if (!answer.is_object())
        throw JsonReadError(
            QStringLiteral("CRMCallData"), QStringLiteral("answer"), QStringLiteral("is not an object"));
    const Json &total = memberOrNull(answer, "hydra:totalItems");
    const Json &members = memberOrNull(answer, "hydra:member");
    // Either sign of an empty result is enough. This test must come before the card is chosen,
    // since front() on an empty array is undefined. A single card fetched by id has neither
    // member, so both are null and it passes on.
    if ((total.is_number() && total == 0) || (members.is_array() && members.empty()))
        return CRMCallData::fromJson(Json::object());
    // The explicit reference return type keeps the lambda from copying the card; the reference
    // points into the answer, which outlives its use here.
    const Json &card = [&]() -> const Json & {
        if (byId)
            return answer;
        if (!members.is_array())
            throw JsonReadError(QStringLiteral("CRMCallData"), QStringLiteral("hydra:member"),
                members.is_null() ? QStringLiteral("is missing") : QStringLiteral("is not a list"));
        return members.front();
    }();
    try {
        return CRMCallData::fromJson(card);
    } catch (const nlohmann::json::exception &error) {
        // A value of a kind the record's reader does not expect: this reader's error, with
        // the library's reason.
        throw JsonReadError(QStringLiteral("CRMCallData"), QString(), QString::fromUtf8(error.what()));
    }
}

// Starting from an explicit array makes an empty field list go out as [] and not as null.
Json MiniCrmAPIDataProvider::saveBody(
    const QList<TextFieldData> &fields, qint64 projectId, const QString &fullName)
{
    Json directions = Json::array();
    for (const TextFieldData &field : fields)
        directions.push_back(field.toJson());
    Json body = Json::object();
    body["fullName"] = toStdString(fullName);
    body["contactDirections"] = std::move(directions);
    body["projectId"] = projectId;
    return body;
}

QCoro::Task<MiniCrmAccess> MiniCrmAPIDataProvider::getAccess(QString id, QString apitoken)
{
    // The log text names the user id only; the API token travels in the request body and stays out
    // of that text.
    return operation(
        QStringLiteral("getAccess"), QStringLiteral("getAccess: userId:") + id,
        [this, id, apitoken]() -> QCoro::Task<MiniCrmAccess> {
            Json body = Json::object();
            body["id"] = toStdString(id);
            body["apitoken"] = toStdString(apitoken);
            const ApiResponse response
                = co_await m_scope(apiClient().post(base() + QStringLiteral("/login"), body));
            response.raiseIfError();
            // Checked before the token is required, so a refusal surfaces with the service's own
            // message and not as a missing field.
            throwOnMessage(response.data);
            const QString token
                = JsonReader(response.data, QStringLiteral("MiniCrmAccess")).requireString("token");
            // The expiry counts from this machine's clock at the moment the answer is read;
            // nothing in the answer is consulted for it.
            co_return MiniCrmAccess(token, expiryFrom(QDateTime::currentDateTime()));
        },
        OnFailure::logQuietlyAndConvert);
}

QCoro::Task<ClientsData> MiniCrmAPIDataProvider::getClientsList(qint64 page, QString search, User user)
{
    return operation(QStringLiteral("getClientsList"),
        QStringLiteral("getClientsList search:") + search + QStringLiteral(" itemsPerPage:")
            + QString::number(itemsPerPage) + QStringLiteral(" page:") + QString::number(page),
        [this, page, search, user]() -> QCoro::Task<ClientsData> {
            // The headers live on the shared client, not on the request, so they are set again for
            // each call. Nothing is awaited between setting them and issuing the request, which
            // leaves no point for another operation on the same thread to replace them with
            // another user's.
            setProjectHeaders(user);
            const ApiResponse response
                = co_await m_scope(apiClient().get(clientsListUrl(base(), page, search)));
            response.raiseIfError();
            throwOnMessage(response.data);
            co_return readClientsPage(response.data, page);
        });
}

QCoro::Task<Client> MiniCrmAPIDataProvider::getClientById(QString id, User user)
{
    return operation(QStringLiteral("getClientById"), QStringLiteral("getClientById ") + id,
        [this, id, user]() -> QCoro::Task<Client> {
            setProjectHeaders(user);
            const ApiResponse response = co_await m_scope(
                apiClient().get(base() + QStringLiteral("/contacts/") + DomainApi::encodeComponent(id)));
            response.raiseIfError();
            throwOnMessage(response.data);
            co_return Client::fromJson(response.data);
        });
}

QCoro::Task<CRMCallData> MiniCrmAPIDataProvider::getCallerDataFromMiniCRM(
    User user, QString number, std::optional<QString> id)
{
    return operation(QStringLiteral("getCallerDataFromMiniCRM"),
        QStringLiteral("getCallerDataFromMiniCRM: number:") + number + QStringLiteral(" id:")
            + DomainApi::orNull(id),
        [this, user, number, id]() -> QCoro::Task<CRMCallData> {
            setProjectHeaders(user);
            const ApiResponse response
                = co_await m_scope(apiClient().get(callerSearchUrl(base(), number, id)));
            response.raiseIfError();
            throwOnMessage(response.data);
            // This flag must follow the same condition by which callerSearchUrl picks the address,
            // or a collection would be read as a card.
            co_return readCallerData(response.data, id.has_value());
        });
}

QCoro::Task<Client> MiniCrmAPIDataProvider::saveClient(
    User user, QList<TextFieldData> fields, std::optional<QString> clientId, QString fullName)
{
    return operation(QStringLiteral("saveClient"),
        QStringLiteral("saveClient: clientId:") + DomainApi::orNull(clientId) + QStringLiteral(" fullName:")
            + fullName,
        [this, user, fields, clientId, fullName]() -> QCoro::Task<Client> {
            // The project id in the body is the user's id, the same value that setProjectHeaders
            // sends as x-project-id.
            const Json body = saveBody(fields, user.id(), fullName);
            setProjectHeaders(user, true);
            ApiResponse response;
            // The same body serves both cases; only the method and the address tell a change from
            // a creation.
            if (clientId)
                response = co_await m_scope(apiClient().putOnce(
                    base() + QStringLiteral("/contacts/") + DomainApi::encodeComponent(*clientId), body));
            else
                response = co_await m_scope(apiClient().postOnce(base() + QStringLiteral("/contacts"), body));
            response.raiseIfError();
            co_return Client::fromJson(response.data);
        });
}

// The answer's body is not read: finishing without an exception is the only sign of success.
QCoro::Task<> MiniCrmAPIDataProvider::removeClientContact(User user, QString contactId)
{
    return operation(
        QStringLiteral("removeClientContact"), QStringLiteral("removeClientContact: contactId:") + contactId,
        [this, user, contactId]() -> QCoro::Task<> {
            setProjectHeaders(user);
            const ApiResponse response = co_await m_scope(apiClient().deleteOnce(
                base() + QStringLiteral("/contacts/") + DomainApi::encodeComponent(contactId)));
            response.raiseIfError();
        },
        OnFailure::logQuietlyAndConvert);
}

} // namespace qv
