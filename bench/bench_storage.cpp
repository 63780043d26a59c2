// The local store: get and set of a 4 KB value, and opening a store of 50 entries, in the
// encrypted form with the key kept in memory (no keyring round trip in the figures).

#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

/// Keeps the key inside its own reference, so the figures measure the store alone.
class MemoryKeyProtector : public qv::KeyProtector
{
public:
    QCoro::Task<QByteArray> protect(QByteArray key) override { co_return QByteArrayLiteral("bench") + key; }
    // Drops the five bytes of the "bench" prefix that protect() put in front; the number must
    // change with the prefix.
    QCoro::Task<QByteArray> unprotect(QByteArray stored) override { co_return stored.mid(5); }
};

// The 16 leaves room for the JSON around the text: for 4096 the payload is 4080 characters, and
// the compact form with its 14 characters of framing comes to 4094. bytes must be at least 16, as
// a negative difference would become a huge size_t.
qv::Json valueOfSize(int bytes)
{
    qv::Json value = qv::Json::object();
    value["payload"] = std::string(std::size_t(bytes - 16), 'x');
    return value;
}

// Waits for init() to finish, so callers get a store that is ready for use. The fixed machine name
// lets a later open of the same folder work under the same identity.
std::unique_ptr<qv::EncryptedLocalStorage> openStore(
    const QString &folder, std::shared_ptr<MemoryKeyProtector> keys)
{
    auto store = std::make_unique<qv::EncryptedLocalStorage>(
        folder, std::move(keys), [] { return QStringLiteral("bench-machine"); });
    QCoro::waitFor(store->init());
    return store;
}

void BM_StorageEncryptedGet4KB(benchmark::State &state)
{
    QTemporaryDir dir;
    auto store = openStore(dir.path(), std::make_shared<MemoryKeyProtector>());
    QCoro::waitFor(store->set(QStringLiteral("settings"), valueOfSize(4096)));
    for (auto _ : state)
        benchmark::DoNotOptimize(store->get(QStringLiteral("settings")));
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_StorageEncryptedGet4KB);

void BM_StorageEncryptedSet4KB(benchmark::State &state)
{
    QTemporaryDir dir;
    auto store = openStore(dir.path(), std::make_shared<MemoryKeyProtector>());
    // Built once ahead of the loop, so making the value is not timed. Each pass writes the same
    // key, so the store stays at one entry.
    const qv::Json value = valueOfSize(4096);
    for (auto _ : state)
        QCoro::waitFor(store->set(QStringLiteral("settings"), value)); // includes the file rewrite
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_StorageEncryptedSet4KB);

// Same key and value as the encrypted set, so the two figures can be compared.
void BM_StoragePlainSet4KB(benchmark::State &state)
{
    QTemporaryDir dir;
    qv::PreferencesLocalStorage store(dir.path());
    QCoro::waitFor(store.init());
    const qv::Json value = valueOfSize(4096);
    for (auto _ : state)
        QCoro::waitFor(store.set(QStringLiteral("settings"), value));
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_StoragePlainSet4KB);

void BM_StorageEncryptedOpen50Entries(benchmark::State &state)
{
    QTemporaryDir dir;
    auto keys = std::make_shared<MemoryKeyProtector>();
    {
        // The block ends the filling store's life before the timing starts, so the timed opens
        // work from what it left in the folder.
        auto store = openStore(dir.path(), keys);
        for (int n = 0; n < 50; ++n)
            QCoro::waitFor(store->set(QStringLiteral("entry-%1").arg(n), valueOfSize(512)));
    }
    // The temporary store is destroyed within the same pass, so the figure covers closing as well
    // as opening.
    for (auto _ : state)
        benchmark::DoNotOptimize(openStore(dir.path(), keys));
    // Must match the number of entries written above; the rate then reads as entries per second,
    // not opens.
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_StorageEncryptedOpen50Entries);

} // namespace
