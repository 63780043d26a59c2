/*
 * Turns whatever a backend call threw into one family of errors with a text fit to show. A
 * transport failure starts as HttpClientError or SocketError; handleException() rethrows it, picks
 * the family member by type and then by kind, and passes refused answers on to the HTTP status
 * table. The result comes back as a shared pointer, so a caller that wants to throw it calls
 * raise(), which keeps the concrete type. The two functions at the end inspect a captured
 * exception without converting it.
 */
#include "api/api_exception.h"

#include "models/json.h"
#include "services/helpers/type_name.h"

#include <QCoreApplication>

namespace qv {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("qv", text);
}

} // namespace

// m_what is built from m_message, not from the parameter, which has been moved from by then. This
// relies on m_message being declared first in the class. Keeping the string as a member lets
// what() return a pointer that lives as long as the exception.
ApiException::ApiException(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toStdString())
{ }

ApiException::~ApiException() = default;

QString ApiException::kindName() const
{
    // typeid on a polymorphic object gives the dynamic type, so a ConnectTimeout seen through an
    // ApiException reference still reports its own kind.
    return typeName(typeid(*this));
}

void ApiException::raise() const
{
    // A throw uses the static type of its operand, so this body throws a plain ApiException. Each
    // derived kind overrides raise() and clone() to avoid being sliced to the base; a new kind
    // must do the same.
    throw *this;
}

std::shared_ptr<ApiException> ApiException::clone() const
{
    return std::make_shared<ApiException>(*this);
}

#define QV_API_EXCEPTION_TEXT(Name, text)                                                                    \
    Name::Name()                                                                                             \
        : ApiException(translated(text))                                                                     \
    { }

// The text is translated on construction, so an existing error keeps its language. RequestTimeout
// and ConnectTimeout share one text; tell them apart by type or kindName(), not by message.
QV_API_EXCEPTION_TEXT(BadCertificate, "Invalid SSL certificate")
QV_API_EXCEPTION_TEXT(TooManyRequests, "Too many requests")
QV_API_EXCEPTION_TEXT(ServiceUnavailable, "Service unavailable")
QV_API_EXCEPTION_TEXT(InternalServerError, "Internal Server Error")
QV_API_EXCEPTION_TEXT(RequestTimeout, "Connection request timeout")
QV_API_EXCEPTION_TEXT(Conflict, "Error due to a conflict")
QV_API_EXCEPTION_TEXT(NotFound, "Not found request error occurred")
QV_API_EXCEPTION_TEXT(UnauthorizedRequest, "Unauthorized request error occurred")
QV_API_EXCEPTION_TEXT(UnexpectedError, "Unexpected error occurred")
QV_API_EXCEPTION_TEXT(FormatException, "Format error occurred")
QV_API_EXCEPTION_TEXT(NoInternetConnection, "No internet connection")
QV_API_EXCEPTION_TEXT(ReceiveTimeout, "Connection receive timeout")
QV_API_EXCEPTION_TEXT(SendTimeout, "Send timeout in connection with API server")
QV_API_EXCEPTION_TEXT(ConnectTimeout, "Connection request timeout")
QV_API_EXCEPTION_TEXT(RequestCancelled, "Request Cancelled")
QV_API_EXCEPTION_TEXT(UnableToProcess, "Unable to process the data")
QV_API_EXCEPTION_TEXT(UserDataNotFoundException, "User data not found. Please log in again.")
QV_API_EXCEPTION_TEXT(IncompleteAnswer, "The service's answer was cut off")
QV_API_EXCEPTION_TEXT(AnswerTooLarge, "The service's answer is too large")
QV_API_EXCEPTION_TEXT(AnswerTooSlow, "The service did not answer in time")
QV_API_EXCEPTION_TEXT(DeliveryUnknown, "The connection was lost: it is not known whether it arrived")
QV_API_EXCEPTION_TEXT(ConnectionLost, "The connection to the service was lost")

#undef QV_API_EXCEPTION_TEXT

ErrorResponse::ErrorResponse(QString message, std::optional<qint64> code)
    : ApiException(std::move(message))
    , m_code(code)
{ }

HttpClientError::HttpClientError(Kind kind, QString description, int httpStatus)
    : m_kind(kind)
    , m_description(std::move(description))
    , m_status(httpStatus)
    , m_what(m_description.toStdString())
{ }

std::shared_ptr<ApiException> ApiException::handleExceptionResponse(int httpStatus)
{
    switch (httpStatus) {
    // A 400 is reported as unauthorized too, with the same message as 401 and 403.
    case 400:
    case 401:
    case 403:
        return std::make_shared<UnauthorizedRequest>();
    case 404:
        return std::make_shared<NotFound>();
    case 408:
        return std::make_shared<RequestTimeout>();
    case 409:
        return std::make_shared<Conflict>();
    case 429:
        return std::make_shared<TooManyRequests>();
    case 500:
        return std::make_shared<InternalServerError>();
    case 503:
        return std::make_shared<ServiceUnavailable>();
    // Any status not listed ends here, for example 502, or the 0 of an error made without a
    // status.
    default:
        return std::make_shared<UnexpectedError>();
    }
}

std::shared_ptr<ApiException> ApiException::handleException(std::exception_ptr error)
{
    // std::rethrow_exception must not be given a null pointer, so an empty one is answered first.
    if (!error)
        return std::make_shared<UnexpectedError>();
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // Already a member of the family: the virtual clone() keeps its concrete type, message
        // and, for an ErrorResponse, its code.
        return e.clone();
    } catch (const JsonDecodeError &) {
        // Text that is no JSON at all is a format error of the decoder, not a value of the
        // wrong kind.
        return std::make_shared<UnexpectedError>();
    } catch (const JsonReadError &) {
        // A value of the wrong kind while an answer is read.
        return std::make_shared<UnableToProcess>();
    } catch (const nlohmann::json::type_error &) {
        return std::make_shared<UnableToProcess>();
    } catch (const SocketError &) {
        return std::make_shared<NoInternetConnection>();
    } catch (const HttpClientError &e) {
        switch (e.kind()) {
        case HttpClientError::Kind::connectionTimeout:
            return std::make_shared<ConnectTimeout>();
        case HttpClientError::Kind::sendTimeout:
            return std::make_shared<SendTimeout>();
        case HttpClientError::Kind::receiveTimeout:
            return std::make_shared<ReceiveTimeout>();
        case HttpClientError::Kind::badCertificate:
            return std::make_shared<BadCertificate>();
        case HttpClientError::Kind::badResponse:
            // Here the kind alone is not enough: a badResponse carrying 404 becomes NotFound, one
            // carrying 503 ServiceUnavailable.
            return handleExceptionResponse(e.httpStatus());
        case HttpClientError::Kind::cancelled:
            return std::make_shared<RequestCancelled>();
        case HttpClientError::Kind::connectionError:
            return std::make_shared<NoInternetConnection>();
        case HttpClientError::Kind::incompleteAnswer:
            return std::make_shared<IncompleteAnswer>();
        case HttpClientError::Kind::answerTooLarge:
            return std::make_shared<AnswerTooLarge>();
        case HttpClientError::Kind::deadline:
            return std::make_shared<AnswerTooSlow>();
        case HttpClientError::Kind::deliveryUnknown:
            return std::make_shared<DeliveryUnknown>();
        case HttpClientError::Kind::connectionLost:
            return std::make_shared<ConnectionLost>();
        case HttpClientError::Kind::unknown:
            // An unknown transport failure counts as ServiceUnavailable, whereas an unrecognised
            // exception type becomes UnexpectedError below.
            return std::make_shared<ServiceUnavailable>();
        }
        // Reached only if the kind holds a value outside the enumerators, since every case above
        // returns.
        return std::make_shared<ServiceUnavailable>();
    } catch (...) {
        return std::make_shared<UnexpectedError>();
    }
}

// The failure must hold an exception. ApiException is caught before its base std::exception so
// that its QString message is used directly; other texts are read as UTF-8.
QString exceptionText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Tests the thrown type only. An HttpClientError of kind deliveryUnknown gives false until
// handleException() has converted it and the result was thrown with raise().
bool isDeliveryUnknown(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DeliveryUnknown &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace qv
