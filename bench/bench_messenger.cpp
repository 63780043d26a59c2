// Messenger controller benchmarks: the chat list of one dialogue (the server messages turned
// into the chat view's records) for a first load, a page of older messages and a live
// message; the dialogue chat's controller, as its route makes it over the application's
// repositories against the local service, from start to the first state showing a long
// history, and per live message from the event to the published state; and the dialogue
// list's controller, as the main page's route makes it, from its first lookup to the state
// listing every open dialogue, and per news of the event channel that carries the list.

#include "api/api_json_parser.h"
#include "bloc/core/core_channels.h"
#include "bloc/messenger/messenger_bloc.h"
#include "bloc/messenger/messenger_routes.h"
#include "bloc/messenger_dialog/chat_list_service.h"
#include "bloc/messenger_dialog/messenger_dialog_chat_bloc.h"
#include "bloc/messenger_dialog/messenger_dialog_routes.h"
#include "bloc/provider/app_context.h"
#include "data_providers/api_data_providers/messenger_api_data_provider.h"
#include "data_providers/api_data_providers/opened_dialogs_reader.h"
#include "support/core_harness.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

MessengerDialogChatMessage message(int index)
{
    MessengerDialogChatMessage::Fields f;
    f.id = QString::number(500000 + index);
    f.text = QStringLiteral("Message %1: does the annual plan include the call recordings?").arg(index);
    f.timestamp = MessengerDialogChatMessageTimestamp(
        QDateTime::fromSecsSinceEpoch(1'765'000'000 - index * 60, Qt::UTC)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz000")),
        3, QStringLiteral("UTC"));
    f.direction = index % 2 ? MessengerDialogChatMessageDirection::fromManager
                            : MessengerDialogChatMessageDirection::fromClient;
    return MessengerDialogChatMessage(f);
}

/// `count` messages, newest first, ids from `first` on.
QList<MessengerDialogChatMessage> history(int count, int first = 0)
{
    QList<MessengerDialogChatMessage> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(message(first + i));
    return list;
}

std::unique_ptr<ChatListService> chatList()
{
    return std::make_unique<ChatListService>(
        ChatUser { QStringLiteral("d-1"), QStringLiteral("Client"), {}, {} }, QStringLiteral("d-1"),
        ChatUser { QStringLiteral("vesk-agent-7"), {}, {}, {} }, nullptr, nullptr);
}

// The dialogue's messages to the first list the chat view gets.
void BM_ChatListFirstList(benchmark::State &state)
{
    const QList<MessengerDialogChatMessage> messages = history(int(state.range(0)));
    for (auto _ : state) {
        auto service = chatList();
        qsizetype shown = 0;
        service->listen(service.get(), [&shown](const ChatMessageList &list) { shown = list.size(); });
        service->requestChat(messages);
        if (shown != messages.size())
            state.SkipWithError("the list was not published");
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChatListFirstList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One live message in front of a shown list of that many messages: the list the controller
// publishes with its state.
void BM_ChatListLiveMessage(benchmark::State &state)
{
    auto service = chatList();
    QList<MessengerDialogChatMessage> server = history(int(state.range(0)), 1000);
    service->requestChat(server);
    // The list is held by the controller's state, as in the app.
    ChatMessageList held;
    int next = 0;
    for (auto _ : state) {
        server.prepend(message(-(++next)));
        held = service->onReceiveNewMessage(server);
    }
    benchmark::DoNotOptimize(held);
}
BENCHMARK(BM_ChatListLiveMessage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A page of 25 older messages added behind a shown list of 1,000, published.
void BM_ChatListOlderPage(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto service = chatList();
        service->requestChat(history(1000));
        const QList<MessengerDialogChatMessage> page = history(25, 1000);
        state.ResumeTiming();
        service->addHistoryChatMessages(page);
        benchmark::DoNotOptimize(service->latest());
    }
}
BENCHMARK(BM_ChatListOlderPage)->Unit(benchmark::kMicrosecond);

/// One signed-in desk whose dialogue "d-1001" answers with a history of `count` messages.
struct ChatDesk
{
    LocalServiceFixture service;
    SignInEnvironment env;
    QString error;

    explicit ChatDesk(int count)
    {
        if (!env.useTemporaryHome() || !service.start()) {
            error = QStringLiteral("the local service did not start: ") + service.errorText();
            return;
        }
        env.rebuild();
        signInDemoAgent(*env.appRepository());
        Json messages = Json::array();
        for (const MessengerDialogChatMessage &m : history(count))
            messages.push_back(m.toJson());
        const Json page { { "messages", messages }, { "client", "ext-d-1001" }, { "fio", "Marta Kovalenko" },
            { "phone", "+380441230007" }, { "smsNumber", nullptr }, { "needIntroduce", false },
            { "isLastMessages", false } };
        // The answer is handed over as its text: the service then sends it as it stands, as a
        // real one would, instead of copying and writing out megabytes of JSON on every call
        // (which took longer than the client's whole reading).
        const Json answer { { "id", "1" }, { "jsonrpc", "2.0" }, { "result", page } };
        if (!service.setFault(
                QStringLiteral("getClientHistoryMessages"), Json { { "rawBody", answer.dump() } }))
            error = QStringLiteral("the history could not be set");
    }

    ~ChatDesk()
    {
        env.clear();
        service.stop();
    }

    std::unique_ptr<RouteScope> openChat()
    {
        auto scope = std::make_unique<RouteScope>(env.context.get(), messengerDialogRoute().providers);
        scope->setArguments({ { QStringLiteral("dialogId"), QStringLiteral("d-1001") },
            { QStringLiteral("integrationName"), QStringLiteral("telegram") } });
        return scope;
    }
};

bool showsAll(MessengerDialogChatBloc *chat, qsizetype count)
{
    return chat->state().isLoaded() && chat->state().chatMessages.size() >= count;
}

// From the route's controller being made to the first state whose chat list shows the whole
// history (the history read from the local service included).
void BM_MessengerDialogChatFirstState(benchmark::State &state)
{
    const int count = int(state.range(0));
    ChatDesk desk(count);
    if (!desk.error.isEmpty()) {
        state.SkipWithError(qPrintable(desk.error));
        return;
    }
    for (auto _ : state) {
        auto scope = desk.openChat();
        MessengerDialogChatBloc *chat = scope->get<MessengerDialogChatBloc>();
        if (!CoreHarness::settleUntil([&] { return showsAll(chat, count); }, 30000)) {
            state.SkipWithError("the history was not shown");
            break;
        }
        state.PauseTiming();
        runTask(scope->close());
        scope.reset();
        CoreHarness::settle(5);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MessengerDialogChatFirstState)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One live message of the event channel for the open dialogue, from the controller's event
// to the published state that shows it, with 10,000 messages shown.
void BM_MessengerDialogChatLiveMessage(benchmark::State &state)
{
    const int count = 10000;
    ChatDesk desk(count);
    if (!desk.error.isEmpty()) {
        state.SkipWithError(qPrintable(desk.error));
        return;
    }
    auto scope = desk.openChat();
    MessengerDialogChatBloc *chat = scope->get<MessengerDialogChatBloc>();
    if (!CoreHarness::settleUntil([&] { return showsAll(chat, count); }, 30000)) {
        state.SkipWithError("the history was not shown");
        return;
    }
    int next = 0;
    for (auto _ : state) {
        ++next;
        const Json frame { { "dialog_id", "d-1001" }, { "client", "Marta" },
            { "lastMessage", Json::array({ message(-next).toJson() }) } };
        const qsizetype before = chat->state().chatMessages.size();
        chat->add(MessengerDialogNewMessageEvent { MessengerWSSDialogChat::fromJson(frame) });
        QElapsedTimer waited;
        waited.start();
        while (chat->state().chatMessages.size() == before && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (chat->state().chatMessages.size() == before) {
            state.SkipWithError("the live message was not shown");
            break;
        }
    }
    runTask(scope->close());
}
BENCHMARK(BM_MessengerDialogChatLiveMessage)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// `count` open dialogues as the service lists them; `unread` on the first.
Json openedDialogsJson(int count, int unread = 0)
{
    Json list = Json::array();
    const qint64 newest = 1'765'000'000;
    for (int i = 0; i < count; ++i) {
        const std::string id = "d-" + std::to_string(100000 + i);
        list.push_back(Json { { "id", id }, { "external_chat_id", "ext-" + id },
            { "userName", "client" + std::to_string(i) }, { "integrationName", i % 5 ? "telegram" : "viber" },
            { "googleClientId", "GA1.1." + std::to_string(i) }, { "fio", "Client " + std::to_string(i) },
            { "phone", "+38044" + std::to_string(1000000 + i) }, { "lastMessage", "Thank you!" },
            { "lastMessageMediaType", nullptr }, { "direction", "1" }, { "transferredByFio", nullptr },
            { "lastMessageTime", newest - qint64(i) * 60 }, { "unreadCount", i == 0 ? unread : 0 } });
    }
    return list;
}

/// The service's whole answer listing `count` open dialogues, as it comes over the wire.
QByteArray openedDialogsAnswer(int count)
{
    const Json answer { { "id", "1" }, { "jsonrpc", "2.0" }, { "result", openedDialogsJson(count) } };
    return QByteArray::fromStdString(answer.dump());
}

// The answer's text to the parsed JSON value (the first half of reading the list).
void BM_MessengerListAnswerParse(benchmark::State &state)
{
    const QByteArray answer = openedDialogsAnswer(int(state.range(0)));
    for (auto _ : state) {
        Json parsed = ApiJsonParser::parse(answer);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_MessengerListAnswerParse)->Arg(5000)->Unit(benchmark::kMillisecond);

// The parsed answer to the dialogue records (the second half).
void BM_MessengerListAnswerRecords(benchmark::State &state)
{
    const Json answer = ApiJsonParser::parse(openedDialogsAnswer(int(state.range(0))));
    for (auto _ : state) {
        QList<MessengerDialog> dialogs = MessengerAPIDataProvider::readOpenedDialogs(answer.at("result"));
        benchmark::DoNotOptimize(dialogs);
    }
}
BENCHMARK(BM_MessengerListAnswerRecords)->Arg(5000)->Unit(benchmark::kMillisecond);

// The answer's text straight to the dialogue records in one pass (what the list now does, on
// a worker thread), to compare with the two halves above.
void BM_MessengerListAnswerRead(benchmark::State &state)
{
    const QByteArray answer = openedDialogsAnswer(int(state.range(0)));
    for (auto _ : state) {
        std::optional<OpenedDialogsAnswer> dialogs
            = readOpenedDialogsAnswer(answer, MessengerAPIDataProvider::mostOpenedDialogs);
        if (!dialogs || dialogs->dialogs.size() != state.range(0))
            state.SkipWithError("the answer was not read");
        benchmark::DoNotOptimize(dialogs);
    }
}
BENCHMARK(BM_MessengerListAnswerRead)->Arg(5000)->Unit(benchmark::kMillisecond);

/// One signed-in desk whose service lists `count` open dialogues for the agent.
struct ListDesk
{
    LocalServiceFixture service;
    SignInEnvironment env;
    QString error;

    explicit ListDesk(int count)
    {
        if (!env.useTemporaryHome() || !service.start()) {
            error = QStringLiteral("the local service did not start: ") + service.errorText();
            return;
        }
        // As text, as for the chat's history above.
        if (!service.setFault(QStringLiteral("getOpenedDialogsByManager"),
                Json { { "rawBody", openedDialogsAnswer(count).toStdString() } }))
            error = QStringLiteral("the dialogue list could not be set");
    }

    ~ListDesk()
    {
        env.clear();
        service.stop();
    }

    /// The main page's controllers over fresh repositories (no list cached yet); the list's
    /// controller is made by the first lookup.
    std::unique_ptr<CoreHarness> startCore()
    {
        env.rebuild();
        signInDemoAgent(*env.appRepository());
        auto core = std::make_unique<CoreHarness>(*env.context);
        core->extraProviders.push_back(messengerBlocProvider());
        core->start();
        return core;
    }
};

bool listsAll(MessengerBloc *messenger, qsizetype count)
{
    return messenger->state().isLoaded() && messenger->state().openedDialogs.size() == count;
}

// From the list's controller being made (the main page already up) to the first state that
// lists every open dialogue (the list read from the local service included).
void BM_MessengerListFirstState(benchmark::State &state)
{
    const int count = int(state.range(0));
    ListDesk desk(count);
    if (!desk.error.isEmpty()) {
        state.SkipWithError(qPrintable(desk.error));
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CoreHarness> core = desk.startCore();
        CoreHarness::settle(20);
        state.ResumeTiming();
        MessengerBloc *messenger = core->scope()->get<MessengerBloc>();
        if (!CoreHarness::settleUntil([&] { return listsAll(messenger, count); }, 30000)) {
            state.SkipWithError("the list was not shown");
            break;
        }
        state.PauseTiming();
        core->close();
        core.reset();
        CoreHarness::settle(5);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MessengerListFirstState)->Arg(10)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One news of the event channel (a new message, with the agent's open dialogues and the queue
// size it carries) from the main page's event stream to the list's published state, with
// 5,000 dialogues listed.
void BM_MessengerListLiveUpdate(benchmark::State &state)
{
    const int count = 5000;
    ListDesk desk(count);
    if (!desk.error.isEmpty()) {
        state.SkipWithError(qPrintable(desk.error));
        return;
    }
    std::unique_ptr<CoreHarness> core = desk.startCore();
    MessengerBloc *messenger = core->scope()->get<MessengerBloc>();
    if (!CoreHarness::settleUntil([&] { return listsAll(messenger, count); }, 30000)) {
        state.SkipWithError("the list was not shown");
        return;
    }
    CoreHarness::settle(1500);
    // The news as the event channel's reader hands it on: the list already read.
    QList<MessengerDialog> dialogs;
    for (const Json &json : openedDialogsJson(count, 3))
        dialogs.append(MessengerDialog::fromJson(json));
    int queued = 100;
    for (auto _ : state) {
        ++queued;
        core->bloc()->coreEventStream()->add(
            ChatMessageWSSCoreEvent { queued, dialogs, MessengerWSSDialogChat() });
        QElapsedTimer waited;
        waited.start();
        while (messenger->state().dialogsWithoutManager != queued && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (messenger->state().dialogsWithoutManager != queued || !listsAll(messenger, count)) {
            state.SkipWithError("the news was not shown");
            break;
        }
    }
    core->close();
}
BENCHMARK(BM_MessengerListLiveUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
