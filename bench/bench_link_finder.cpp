// Finding the links of a message text: 100 KB of the texts on which a backtracking search of
// the chat's link patterns takes seconds to minutes, and of ordinary chat text.
#include "services/helpers/link_finder.h"
#include "volubio/messages/message_text.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kSize = 100LL * 1024;

QString repeated(const QString &unit)
{
    QString text;
    text.reserve(kSize + unit.size());
    while (text.size() < kSize)
        text += unit;
    text.truncate(kSize);
    return text;
}

const char *const kUnits[] = {
    "1.", // dotted digits: the phone pattern at every position
    "www.a", // labels without an ending: the web pattern's chain at every position
    "a@", // an "@" after every word
    "a.com/", // one address whose path runs to the end
    "x@y.com ", // 12,800 e-mail addresses
    "+1 (", // the beginnings of phone numbers
    "Hello, see https://shop.example.org/p/1 or call +38 067 123 4567. ", // ordinary chat text
};

void BM_LinkFinder100KB(benchmark::State &state)
{
    const QString text = repeated(QString::fromLatin1(kUnits[state.range(0)]));
    state.SetLabel(kUnits[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::LinkFinder::find(text).size());
    state.SetBytesProcessed(state.iterations() * kSize * qsizetype(sizeof(QChar)));
}
BENCHMARK(BM_LinkFinder100KB)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// The bubble's whole work on a text: the links found and the styled text written.
void BM_MessageStyledText100KB(benchmark::State &state)
{
    const QString text = repeated(QString::fromLatin1(kUnits[state.range(0)]));
    state.SetLabel(kUnits[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::MessageText::toStyledText(text).size());
}
BENCHMARK(BM_MessageStyledText100KB)->Arg(0)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);

} // namespace
