/*
 * Turns provider calls and the local service's request log into plain values that a test can
 * compare, with a null or an empty array where nothing fits.
 */
#include "support/domain_api_support.h"

namespace qv::test {

DomainOutcome<bool> outcomeOfVoid(QCoro::Task<> task)
{
    // The task travels as a parameter, not a capture, so it lives in the coroutine's own frame.
    auto wrapped = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    return outcomeOf<bool>(wrapped(std::move(task)));
}

Json onlyRpcBody(LocalServiceFixture &service, const QString &method)
{
    const Json calls = service.rpcCalls(method);
    if (!calls.is_array() || calls.size() != 1)
        return Json();
    return calls[0]["body"];
}

Json requestsUnder(LocalServiceFixture &service, const QString &prefix)
{
    Json out = Json::array();
    const Json all = service.requests();
    if (!all.is_array())
        return out;
    for (const Json &request : all) {
        // A request without a path counts as an empty one, which only an empty prefix matches.
        if (QString::fromStdString(request.value("path", std::string())).startsWith(prefix))
            out.push_back(request);
    }
    return out;
}

} // namespace qv::test
