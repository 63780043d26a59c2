#pragma once

// Shared helpers of the domain API tests: running a provider call against the local
// service and naming the ApiException it ended with.

#include "api/api_exception.h"
#include "support/local_service_fixture.h"

#include <QString>

#include <optional>

namespace qv::test {

/// The outcome of a provider call: the value, or the failure's kind ("ErrorResponse:<message>"
/// for a service error) and its code.
template<class T> struct DomainOutcome
{
    std::optional<T> value;
    QString failure;
    std::optional<qint64> code;
    bool ok() const { return value.has_value(); }
};

template<class T> DomainOutcome<T> outcomeOf(QCoro::Task<T> task)
{
    DomainOutcome<T> out;
    try {
        out.value = runTask(std::move(task), 30000);
    } catch (const ErrorResponse &e) {
        out.failure = QStringLiteral("ErrorResponse:") + e.message();
        out.code = e.code();
    } catch (const ApiException &e) {
        out.failure = e.kindName();
    } catch (const std::exception &e) {
        out.failure = QStringLiteral("plain:") + QString::fromUtf8(e.what());
    }
    return out;
}

/// The same for a call without a value.
DomainOutcome<bool> outcomeOfVoid(QCoro::Task<> task);

/// The body of the only request the service got for a JSON-RPC method (null when not one).
Json onlyRpcBody(LocalServiceFixture &service, const QString &method);

/// The requests the service got whose path starts with `prefix`.
Json requestsUnder(LocalServiceFixture &service, const QString &prefix);

} // namespace qv::test
