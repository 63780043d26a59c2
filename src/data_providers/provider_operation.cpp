#include "data_providers/provider_operation.h"

#include "api/api_response.h"

namespace qv::detail {

void handleOperationFailure(
    const LogWho &who, const QString &name, const std::exception_ptr &failure, OnFailure onFailure)
{
    switch (onFailure) {
    case OnFailure::logAndConvert:
        log.e(who, name, LogError::withStack(failure));
        break;
    case OnFailure::logQuietlyAndConvert:
        log.d(who, name, LogError::withStack(failure));
        break;
    case OnFailure::passOn:
        std::rethrow_exception(failure);
    case OnFailure::logAndSwallow:
        log.e(who, name, LogError::withStack(failure));
        return;
    }
    ApiResponse::rethrowAsApiException(failure);
}

} // namespace qv::detail
