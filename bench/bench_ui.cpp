/*
 * Times two kinds of small computation: masking a phone number, and working out sizes from a
 * view's width. The mask benchmarks load the country table before their loops, so the first pass
 * does not pay for it.
 */
#include "services/helpers/phone_number_mask.h"
#include "ui/painting/size_rules.h"

#include <benchmark/benchmark.h>

namespace {

void BM_PhoneNumberMaskKnownCountry(benchmark::State &state)
{
    const QString number = QStringLiteral("+380 67 123 45 67");
    qv::PhoneNumberMask::countries(); // table loaded outside the timing
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::PhoneNumberMask::apply(number));
}
BENCHMARK(BM_PhoneNumberMaskKnownCountry);

void BM_PhoneNumberMaskUnknownCode(benchmark::State &state)
{
    const QString number = QStringLiteral("0441234567");
    qv::PhoneNumberMask::countries();
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::PhoneNumberMask::apply(number));
}
BENCHMARK(BM_PhoneNumberMaskUnknownCode);

void BM_SizeRulesOfOneView(benchmark::State &state)
{
    double w = 320;
    for (auto _ : state) {
        // Adding the five results up lets one DoNotOptimize keep all the calls alive.
        double sum = qv::styles::getFontSizeMedium(w) + qv::styles::getFontSizeLarge(w)
            + qv::styles::getSizeIconSize(w) + qv::BuildContextExtension::buttonSizeDialPad(w)
            + qv::styles::getEllipsisFullName(w);
        benchmark::DoNotOptimize(sum);
        // Walks the widths 320 to 800 in steps of one, then starts over, so the input changes on
        // each pass.
        w = w >= 800 ? 320 : w + 1;
    }
}
BENCHMARK(BM_SizeRulesOfOneView);

} // namespace
