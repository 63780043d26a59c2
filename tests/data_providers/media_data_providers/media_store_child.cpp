// The application's media store in a process of its own, for the crash test. It signs the
// demo agent in against the local service, opens a dialogue's media stream as the chat does
// and reconciles one message carrying one media:
//
//   media_store_child APP_NAME ORIGIN CERT.pem download DIALOG MEDIA MESSAGE FILE_NAME TYPE
//     starts the media's download (by itself for an image, on request otherwise), prints
//     "progress" once bytes have arrived and waits to be killed (at most 60 s);
//   media_store_child APP_NAME ORIGIN CERT.pem reopen DIALOG MEDIA MESSAGE FILE_NAME TYPE
//     the next start: reconciles the message again, waits until the store is quiet and prints
//     the media's state as one JSON line ({"status", "file", "url", "transfers"}).
//
// The home, temporary and data folders come from the environment the test sets.

#include "api/api_endpoints.h"
#include "api/api_tls.h"
#include "app/app_config.h"
#include "bloc/provider/app_context.h"
#include "data_providers/media_data_providers/base_media_data_provider.h"
#include "repositories/media_repository.h"
#include "support/demo_sign_in.h"
#include "support/media_store_support.h"

#include <QCoreApplication>

#include <cstdio>

using namespace qv;

namespace {

void say(const std::string &line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 10) {
        std::fputs(
            "usage: media_store_child APP ORIGIN CERT download|reopen DIALOG MEDIA MESSAGE NAME TYPE\n",
            stderr);
        return 2;
    }
    QCoreApplication::setApplicationName(QString::fromLocal8Bit(argv[1]));
    ApiTls::addTrustedAuthorities(QString::fromLocal8Bit(argv[3]));
    // Addresses are read through the build stage, which the program sets first of all.
    appConfig.ensureInitialized(std::make_shared<ProdStage>());
    ApiEndpoints::setOriginOverride(QUrl(QString::fromLocal8Bit(argv[2])));
    const QString mode = QString::fromLocal8Bit(argv[4]);
    const QString dialogId = QString::fromLocal8Bit(argv[5]);
    const MessengerDialogMedia media = test::mediaOf(
        QString::fromLocal8Bit(argv[6]), QString::fromLocal8Bit(argv[8]), QString::fromLocal8Bit(argv[9]));
    const MessengerDialogChatMessage message = test::messageWith(QString::fromLocal8Bit(argv[7]), { media });

    test::SignInEnvironment env;
    env.rebuild();
    try {
        test::signInDemoAgent(*env.appRepository());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sign-in failed: %s\n", e.what());
        return 3;
    }
    MediaRepository *repository = env.context->repository<MediaRepository>();
    auto stream = repository->dialogMediaStream(dialogId);
    repository->requestMediaFiles(dialogId, { message });

    if (mode == u"download") {
        if (media.fileType() != u"image") {
            if (!test::waitUntil([&] { return repository->mediaState(media.id()).has_value(); }, 10000))
                return 4;
            repository->startManualDownload(dialogId, media);
        }
        if (!test::waitUntil([&] { return repository->progress(media.id()).value_or(0) > 0; }, 20000))
            return 5;
        say("progress");
        test::waitUntil([] { return false; }, 60000);
        return 6;
    }

    // The next start: the store settles (an image is fetched again) and says what it shows.
    test::waitUntil(
        [&] {
            const auto state = repository->mediaState(media.id());
            return state && repository->provider()->activeMediaIds().isEmpty()
                && (media.fileType() != u"image" || state->taskStatus() == TransferStatus::complete);
        },
        20000);
    QTest::qWait(300);
    const auto state = repository->mediaState(media.id());
    Json out = Json::object();
    out["status"]
        = state && state->taskStatus() ? enumName(*state->taskStatus()).toStdString() : std::string();
    out["file"] = state && state->media().file && state->media().file->filePath
        ? Json(state->media().file->filePath->toStdString())
        : Json(nullptr);
    out["url"] = state && state->url() ? Json(state->url()->toStdString()) : Json(nullptr);
    out["transfers"] = repository->provider()->activeMediaIds().size();
    say(out.dump());
    return 0;
}
