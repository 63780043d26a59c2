#pragma once

#include "api/api_exception.h"
#include "models/json.h"

#include <QByteArray>

#include <exception>
#include <memory>

namespace qv {

enum class ApiResponseStatus { completed, error };

/**
 * @brief The outcome of one HTTP call: the decoded answer, or the error it became.
 */
class ApiResponse
{
public:
    ApiResponseStatus status = ApiResponseStatus::completed;
    /// The decoded answer: a JSON value, or a JSON text for a body that is not JSON.
    Json data;
    /// The answer's text when the call asked for it undecoded (ApiClient::rpcText); `data`
    /// is then null.
    QByteArray text;
    /// Whether that text came as JSON (its content type names JSON).
    bool textIsJson = false;
    /// The HTTP status of the answer (0 when none came).
    int httpStatus = 0;
    /// Set on error.
    std::shared_ptr<ApiException> exception;

    bool isCompleted() const { return status == ApiResponseStatus::completed; }
    /// Throws the recorded exception when the call failed.
    void raiseIfError() const
    {
        if (!isCompleted())
            exception->raise();
    }

    /// Records a failure: an ApiException as it is, anything else converted.
    void error(std::exception_ptr failure);

    /// Converts a caught failure into the ApiException to throw (the providers' idiom).
    [[noreturn]] static void rethrowAsApiException(std::exception_ptr failure);
};

} // namespace qv
