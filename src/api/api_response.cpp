#include "api/api_response.h"

#include "services/helpers/task_scope.h"

namespace qv {

void ApiResponse::error(std::exception_ptr failure)
{
    exception = ApiException::handleException(std::move(failure));
    status = ApiResponseStatus::error;
}

void ApiResponse::rethrowAsApiException(std::exception_ptr failure)
{
    // Work cut short (its owner went, or it was cancelled) failed nowhere: it stays what it is.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const OperationCanceled &) {
            throw;
        } catch (...) { }
    }
    ApiResponse response;
    response.error(std::move(failure));
    response.exception->raise();
    // A virtual call does not carry raise()'s no-return promise to the compiler.
    Q_UNREACHABLE();
}

} // namespace qv
