// Decoding of the core records: sign-in answers with many accounts, settings documents
// (plain and as the Base64 cloud copy) and the stored user.

#include "models/account.h"
#include "models/inputs/validated_inputs.h"
#include "models/settings/settings.h"
#include "models/user.h"

#include <benchmark/benchmark.h>

using namespace qv;

namespace {

// Builds everything from the index, so the same count gives the same settings on every run and
// timings stay comparable. Account 3, for example, gets id 1003, user id 50003, extension 103 and
// host shop3.example.org. A count of 0 is valid and leaves the account list empty.
Settings busySettings(int accounts)
{
    Settings::Fields f;
    QList<Account> list;
    for (int i = 0; i < accounts; ++i) {
        Account::Fields a;
        a.id = 1000 + i;
        a.kongAuthKey = QStringLiteral("kong-%1").arg(i);
        a.employeeFio = QStringLiteral("Employee Number %1").arg(i);
        a.extensionNumber = QString::number(100 + i);
        a.staffId = i;
        a.userId = 50'000 + i;
        a.server = QStringLiteral("sip-eu");
        a.registrationServer = QStringLiteral("reg.example.org");
        a.host = QStringLiteral("shop%1.example.org").arg(i);
        a.departments = { AccountDepartment(1, "Sales"), AccountDepartment(2, "Support") };
        a.sipForQev = { QString::number(1000 + i), QString::number(2000 + i) };
        a.turnServers = QStringList { "turn:127.0.0.1:3478" };
        a.wrapUpTimeSettings = WrapUpTimeSettings(true, 45, 9);
        list.append(Account(a));
    }
    f.accountsSettings = AccountsSettings(AccountsSettings::Fields { list });
    // Set whatever the account count is, so the documents measured with 0 accounts still carry
    // both audio devices.
    f.notificationsAndSoundsSettings = f.notificationsAndSoundsSettings.copyWith(
        { .audioInput = AudioDevice("mic", "USB microphone", AudioDeviceType::input),
            .audioOutput = AudioDevice("spk", "Speakers", AudioDeviceType::output) });
    return Settings(f);
}

// Takes account 0 of a one-account settings object and overwrites two keys. Only the id follows
// `i`; the rest repeats, such as "kong-0" in the key field. The count passed to busySettings must
// stay at least 1, since first() needs a non-empty list.
Json accountJson(int i, const QString &settingsCopy)
{
    Json json = busySettings(1).accountsSettings().accounts().first().toJson();
    json["id"] = 1000 + i;
    json["settings"] = toStdString(settingsCopy);
    return json;
}

// The settings copy is encoded once and repeated in each account, so the text grows linearly. With
// 1000 accounts it holds 1000 copies of a three-account settings document.
std::string signInAnswer(int accounts)
{
    const QString copy = busySettings(3).toBase64();
    Json answer = Json::array();
    for (int i = 0; i < accounts; ++i)
        answer.push_back(accountJson(i, copy));
    return answer.dump();
}

void BM_ModelsCore_SignInAnswer(benchmark::State &state)
{
    const std::string text = signInAnswer(int(state.range(0)));
    const QByteArray bytes = QByteArray::fromStdString(text);
    for (auto _ : state) {
        const Json json = parseJson(bytes);
        // Made anew in each iteration, so growing the list and freeing the records are part of the
        // measured time.
        QList<Account> accounts;
        for (const auto &item : json)
            accounts.append(Account::fromJson(item));
        benchmark::DoNotOptimize(accounts);
    }
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
    // An item is one account: 10 iterations over 1000 accounts count as 10,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ModelsCore_SignInAnswer)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

// The run with 0 accounts is the base cost of a settings document; its distance from the run with
// 5 shows what the accounts add.
void BM_ModelsCore_SettingsDocument(benchmark::State &state)
{
    const QByteArray text = QByteArray::fromStdString(busySettings(int(state.range(0))).toJson().dump());
    for (auto _ : state) {
        const Settings settings = Settings::fromJson(parseJson(text));
        benchmark::DoNotOptimize(settings);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModelsCore_SettingsDocument)->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_ModelsCore_SettingsCloudCopy(benchmark::State &state)
{
    const QString copy = busySettings(int(state.range(0))).toBase64();
    for (auto _ : state) {
        const Settings settings = Settings::fromBase64(copy);
        benchmark::DoNotOptimize(settings);
    }
    // Counts characters of the Base64 text, not of the JSON inside it. Base64 spends 4 characters
    // on 3 bytes, so this rate can't be set directly against that of the plain document.
    state.SetBytesProcessed(state.iterations() * copy.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModelsCore_SettingsCloudCopy)->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_ModelsCore_StoredUser(benchmark::State &state)
{
    // Held by value on purpose: first() refers into a temporary that is gone after this statement,
    // so a reference here would dangle.
    const Account account = busySettings(1).accountsSettings().accounts().first();
    const User user = User::fromAccount(account, AppStatus::dnd1hStatus(), "agent@example.org", "password-1",
        "sip-pass", "1000", QDateTime::currentDateTime(), MiniCrmAccess("token", "2030-01-01"),
        LoginType::credentials);
    // Written out once before the loop, so the current time stored in the user differs between
    // runs but not between iterations.
    const QByteArray text = QByteArray::fromStdString(user.toJson().dump());
    for (auto _ : state) {
        const User read = User::fromJson(parseJson(text));
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModelsCore_StoredUser)->Unit(benchmark::kMicrosecond);

void BM_ModelsCore_ValidateInputs(benchmark::State &state)
{
    // The spaces around the address are part of the input the validator has to deal with.
    const QString login = QStringLiteral("  agent.number.one@example-company.co.uk ");
    const QString stun = QStringLiteral("stun:stun.example.org:3478");
    for (auto _ : state) {
        benchmark::DoNotOptimize(Username::validator(login));
        benchmark::DoNotOptimize(STUNServer::validator(stun));
        benchmark::DoNotOptimize(RegistrationServer::validator(QStringLiteral("sip.example.org")));
    }
    // Three validators run per iteration, so the item rate is per validator call while the
    // reported time covers all three.
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_ModelsCore_ValidateInputs);

} // namespace
