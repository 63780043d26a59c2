#pragma once

#include "api/api_client.h"
#include "api/api_json_parser.h"
#include "services/helpers/off_thread.h"
#include "services/helpers/task_scope.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace qv {

/**
 * @brief Reads the result of a large JSON-RPC answer, taken undecoded (ApiClient::rpcText),
 * on a worker thread: the parse of its text and the records made of it, which for thousands
 * of entries take a good part of a second, leave the user-interface thread free.
 *
 * Only the plain answer is read there: a JSON object with a "result" and no error. Anything
 * else (an error answer, text that is not JSON, no result) is read on the calling thread the
 * way rpc() reads it, so every failure keeps its kind and its log lines. `read` runs on the
 * worker: it must use values only, never an object of the calling thread; what it throws
 * reaches the caller as it was thrown. The read is `owner`'s work (the provider of `client`):
 * it ends, with OwnerGone, when the owner goes.
 */
template<class T>
QCoro::Task<T> readRpcResultOffThread(
    const TaskScope &owner, ApiClient &client, ApiResponse answer, std::function<T(const Json &result)> read)
{
    struct Outcome
    {
        std::optional<T> value;
        std::exception_ptr failure;
    };
    const QByteArray text = answer.textIsJson ? answer.text : QByteArray();
    std::function<std::optional<Outcome>()> work = [text, read]() -> std::optional<Outcome> {
        Json document;
        try {
            document = ApiJsonParser::parse(text);
        } catch (...) {
            return std::nullopt;
        }
        if (!document.is_object())
            return std::nullopt;
        const auto error = document.find("error");
        if (error != document.end() && !error->is_null())
            return std::nullopt;
        const auto result = document.find("result");
        if (result == document.end())
            return std::nullopt;
        Outcome outcome;
        try {
            outcome.value = read(*result);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    };
    std::optional<Outcome> outcome = co_await owner(offThread<std::optional<Outcome>>(std::move(work)));
    if (outcome) {
        if (outcome->failure)
            std::rethrow_exception(outcome->failure);
        co_return std::move(*outcome->value);
    }
    const ApiResponse response = client.decodeRpc(std::move(answer));
    co_return read(response.data.at("result"));
}

} // namespace qv
