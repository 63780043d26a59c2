/*
 * Decides what becomes of an operation's failure: it is logged or not, then converted, passed on
 * as it is, or swallowed. Only logAndSwallow lets the function return normally.
 */
#include "data_providers/provider_operation.h"

#include "api/api_response.h"
#include "services/helpers/task_scope.h"

namespace qv::detail {

void handleOperationFailure(
    const LogWho &who, const QString &name, const std::exception_ptr &failure, OnFailure onFailure)
{
    // Cut short as its owner went: nothing failed, and nobody is left to be told.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const OwnerGone &) {
            log.d(who, name + QStringLiteral(": its owner has gone"));
            // The catch (...) beside this handler does not take this throw, so OwnerGone leaves
            // whatever onFailure says. Other exceptions end there and go on to the switch.
            throw;
        } catch (...) { }
    }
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
