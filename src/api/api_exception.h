#pragma once

#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace qv {

/**
 * @brief Every failure of a backend call as the controllers see it.
 *
 * Each kind carries a message that a page can show unchanged (translated when the error
 * is made). handleException() turns any other thrown object into one of the kinds.
 */
class ApiException : public std::exception
{
public:
    explicit ApiException(QString message);
    ~ApiException() override;

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

    /// The kind's type name ("ConnectTimeout"), as error reports carry it.
    QString kindName() const;

    /// Throws this error as its own kind.
    [[noreturn]] virtual void raise() const;
    virtual std::shared_ptr<ApiException> clone() const;

    /// Converts any thrown object into a member of the family; never throws.
    static std::shared_ptr<ApiException> handleException(std::exception_ptr error);
    /// The kind for a refused answer by its HTTP status (0 when there is none).
    static std::shared_ptr<ApiException> handleExceptionResponse(int httpStatus);

private:
    QString m_message;
    std::string m_what;
};

// A class name cannot stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define QV_API_EXCEPTION_KIND(Name)                                                                          \
    class Name : public ApiException                                                                         \
    {                                                                                                        \
    public:                                                                                                  \
        Name();                                                                                              \
        [[noreturn]] void raise() const override { throw *this; }                                            \
        std::shared_ptr<ApiException> clone() const override { return std::make_shared<Name>(*this); }       \
    };

QV_API_EXCEPTION_KIND(BadCertificate)
QV_API_EXCEPTION_KIND(TooManyRequests)
QV_API_EXCEPTION_KIND(ServiceUnavailable)
QV_API_EXCEPTION_KIND(InternalServerError)
QV_API_EXCEPTION_KIND(RequestTimeout)
QV_API_EXCEPTION_KIND(Conflict)
QV_API_EXCEPTION_KIND(NotFound)
QV_API_EXCEPTION_KIND(UnauthorizedRequest)
QV_API_EXCEPTION_KIND(UnexpectedError)
QV_API_EXCEPTION_KIND(FormatException)
QV_API_EXCEPTION_KIND(NoInternetConnection)
QV_API_EXCEPTION_KIND(ReceiveTimeout)
QV_API_EXCEPTION_KIND(SendTimeout)
QV_API_EXCEPTION_KIND(ConnectTimeout)
QV_API_EXCEPTION_KIND(RequestCancelled)
QV_API_EXCEPTION_KIND(UnableToProcess)
QV_API_EXCEPTION_KIND(UserDataNotFoundException)
/// The connection ended in the middle of the service's answer.
QV_API_EXCEPTION_KIND(IncompleteAnswer)
/// The service's answer was larger than the client accepts.
QV_API_EXCEPTION_KIND(AnswerTooLarge)
/// The service's whole answer did not come within the call's deadline.
QV_API_EXCEPTION_KIND(AnswerTooSlow)
/// The connection was lost after a call that is sent only once had gone out and before any
/// answer: the service may have taken it or not; it was not sent again.
QV_API_EXCEPTION_KIND(DeliveryUnknown)
/// The service's end closed the connection before any answer (the computer's own connection
/// works: it was made).
QV_API_EXCEPTION_KIND(ConnectionLost)

// NOLINTEND(bugprone-macro-parentheses)
#undef QV_API_EXCEPTION_KIND

/// A JSON-RPC error object, or an error message found in a REST answer (untranslated).
class ErrorResponse : public ApiException
{
public:
    explicit ErrorResponse(QString message, std::optional<qint64> code = std::nullopt);
    const std::optional<qint64> &code() const { return m_code; }
    [[noreturn]] void raise() const override { throw *this; }
    std::shared_ptr<ApiException> clone() const override { return std::make_shared<ErrorResponse>(*this); }

private:
    std::optional<qint64> m_code;
};

/**
 * @brief A failure of the HTTP transport itself (not yet an ApiException).
 *
 * The client raises it; handleException() maps its kind onto the family.
 */
class HttpClientError : public std::exception
{
public:
    enum class Kind {
        connectionTimeout,
        sendTimeout,
        receiveTimeout,
        badCertificate,
        badResponse,
        cancelled,
        connectionError,
        /// The connection ended after part of the answer had come.
        incompleteAnswer,
        /// The answer outgrew the client's limit and was abandoned.
        answerTooLarge,
        /// The whole call outlasted its deadline (an answer that trickles) and was abandoned.
        deadline,
        /// A request that may reach the service only once went out, and the connection was
        /// lost before any answer: it is not known whether the service took it.
        deliveryUnknown,
        /// A connection that was made was closed from the far end before any answer.
        connectionLost,
        unknown,
    };

    HttpClientError(Kind kind, QString description, int httpStatus = 0);
    Kind kind() const { return m_kind; }
    int httpStatus() const { return m_status; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    Kind m_kind;
    QString m_description;
    int m_status;
    std::string m_what;
};

/// A socket failed below the HTTP client (connection refused, host unreachable).
class SocketError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The text of a failure as the agent may read it: an ApiException's message, another
/// exception's own text, "Unknown error" for anything else.
QString exceptionText(std::exception_ptr failure);

/// Whether the failure leaves it unknown whether the call arrived (DeliveryUnknown).
bool isDeliveryUnknown(std::exception_ptr failure);

} // namespace qv
