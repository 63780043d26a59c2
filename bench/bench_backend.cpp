// Backend figures: decoding and dispatch of one event frame, masking of a request body,
// and the conversion of a failure into an error kind.
#include "api/api_client.h"
#include "api/api_exception.h"
#include "data_providers/events_data_providers/base_events_data_provider.h"

#include <benchmark/benchmark.h>

namespace {

// All ten listeners share one counter, so a frame that reaches each of them raises it by 10 per
// iteration. They are added before the loop, which leaves only onData() timed.
void BM_EventDispatchTenListeners(benchmark::State &state)
{
    qv::BaseEventsDataProvider provider;
    int calls = 0;
    for (int n = 0; n < 10; ++n) {
        auto listener = std::make_shared<qv::EventsListener>();
        listener->onTransferCall = [&calls](QString, QString, QString, std::optional<QString>) { ++calls; };
        provider.addListener(listener);
    }
    const QByteArray frame
        = R"({"event":"transferCall","text":{"originClid":"100","caller":"+380441234567","to":"201","clientId":"77"}})";
    for (auto _ : state)
        provider.onData(frame);
    // Using the counter after the loop keeps the compiler from treating the increments as dead
    // work.
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_EventDispatchTenListeners);

void BM_MaskSignInBody(benchmark::State &state)
{
    // Parsed once before the loop, so the figure covers maskBody() alone and not the parse of its
    // input.
    const qv::Json body = qv::Json::parse(
        R"({"id":"1","jsonrpc":"2.0","method":"qevApplicationGetSips","params":{"timestamp":"1700000000","loginType":"credentials","data":{"login":"agent","password":"0123456789abcdef"},"platform":"windows"}})");
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::ApiClient::maskBody(body));
}
BENCHMARK(BM_MaskSignInBody);

void BM_HandleExceptionBadResponse(benchmark::State &state)
{
    // One exception_ptr serves all iterations: the error object is built outside the loop, and
    // only its conversion is timed.
    const auto failure = std::make_exception_ptr(
        qv::HttpClientError(qv::HttpClientError::Kind::badResponse, QStringLiteral("status 503"), 503));
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::ApiException::handleException(failure));
}
BENCHMARK(BM_HandleExceptionBadResponse);

} // namespace
