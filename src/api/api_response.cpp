#include "api/api_response.h"

namespace qv {

void ApiResponse::error(std::exception_ptr failure)
{
    exception = ApiException::handleException(std::move(failure));
    status = ApiResponseStatus::error;
}

void ApiResponse::rethrowAsApiException(std::exception_ptr failure)
{
    ApiResponse response;
    response.error(std::move(failure));
    response.exception->raise();
    // A virtual call does not carry raise()'s no-return promise to the compiler.
    Q_UNREACHABLE();
}

} // namespace qv
