#include "volubio/chat/chat_message_model.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

namespace {

/// A conversation of `count` messages, newest first: two authors taking turns in runs of
/// three, about ten messages a day, every seventh with a picture.
QList<qv::ChatMessage> conversation(int count, int firstId = 0)
{
    qv::ChatUser agent;
    agent.id = QStringLiteral("veskId-1");
    qv::ChatUser client;
    client.id = QStringLiteral("d-1001");
    const QDateTime newest(QDate(2026, 12, 15), QTime(18, 0));
    QList<qv::ChatMessage> messages;
    messages.reserve(count);
    for (int i = 0; i < count; ++i) {
        qv::ChatMessage message;
        message.user = (i / 3) % 2 ? agent : client;
        message.text = QStringLiteral("Message number %1 with a link https://shop.example.org/p/%1").arg(i);
        message.createdAt = newest.addSecs(-qint64(i) * 8640);
        message.customProperties
            = QVariantMap { { QStringLiteral("id"), QString::number(firstId + count - i) },
                  { QStringLiteral("isAutoclosed"), false } };
        if (i % 7 == 0) {
            qv::ChatMedia media;
            media.url = QStringLiteral("/tmp/media/%1.jpg").arg(i);
            media.fileName = QStringLiteral("%1.jpg").arg(i);
            media.fileSize = QStringLiteral("120 KB");
            media.mimeType = QStringLiteral("image/jpeg");
            message.medias = QList<qv::ChatMedia> { media };
        }
        messages.append(message);
    }
    return messages;
}

// The chat page opening a dialogue: 1,000 messages into an empty list.
void BM_ChatModelFirstLoad1000(benchmark::State &state)
{
    const QList<qv::ChatMessage> messages = conversation(1000);
    for (auto _ : state) {
        qv::ChatMessageListModel model;
        model.setCurrentUserId(QStringLiteral("veskId-1"));
        model.setMessages(messages);
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(BM_ChatModelFirstLoad1000)->Unit(benchmark::kMicrosecond);

// A new message arriving at the bottom of 1,000 shown ones (one row inserted).
void BM_ChatModelNewMessageOn1000(benchmark::State &state)
{
    const QList<qv::ChatMessage> shown = conversation(1000);
    QList<qv::ChatMessage> withNew = conversation(1, 1000) + shown;
    qv::ChatMessageListModel model;
    for (auto _ : state) {
        model.setMessages(shown);
        model.setMessages(withNew);
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(BM_ChatModelNewMessageOn1000)->Unit(benchmark::kMicrosecond);

// An older page of 100 arriving above 900 shown messages.
void BM_ChatModelOlderPageOn900(benchmark::State &state)
{
    const QList<qv::ChatMessage> all = conversation(1000);
    const QList<qv::ChatMessage> shown = all.mid(0, 900);
    qv::ChatMessageListModel model;
    for (auto _ : state) {
        model.setMessages(shown);
        model.setMessages(all);
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(BM_ChatModelOlderPageOn900)->Unit(benchmark::kMicrosecond);

// What the list reads to draw one screen of 20 rows (neighbours, day breaks, tiles).
void BM_ChatModelReadScreenOf20(benchmark::State &state)
{
    qv::ChatMessageListModel model;
    model.setCurrentUserId(QStringLiteral("veskId-1"));
    model.setMessages(conversation(1000));
    const QList<int> roles = model.roleNames().keys();
    for (auto _ : state) {
        for (int row = 0; row < 20; ++row) {
            for (int role : roles)
                benchmark::DoNotOptimize(model.data(model.index(row), role));
        }
    }
}
BENCHMARK(BM_ChatModelReadScreenOf20)->Unit(benchmark::kMicrosecond);

} // namespace
