// One end of a call on the media engine of our own (or on webrtcbin with
// QV_MEDIA_ENGINE=webrtcbin), for bench/netcall and bench/echo: no SIP, the SDP goes through
// files. The offering end writes its offer and waits for the answer; the answering end waits
// for the offer and writes its answer. The microphone and the speaker are the PulseAudio
// source and sink named on the command line; it runs until SIGTERM.
//
//   netcall_peer offer|answer OUT_SDP IN_SDP SOURCE SINK PTIME_MS

#include "media/gst_media_engine.h"
#include "media/media_engine_choice.h"
#include "media/native/native_media_engine.h"
#include "media/native/native_media_session.h"
#include "media/native/rtp_receiver.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QString waitForFile(const QString &path)
{
    for (int i = 0; i < 600; ++i) { // a minute at most
        QFile file(path);
        if (file.exists() && file.open(QIODevice::ReadOnly)) {
            QString text = QString::fromUtf8(file.readAll());
            if (text.endsWith(QLatin1String("\r\n")))
                return text;
        }
        QThread::msleep(100);
    }
    return {};
}

void writeFile(const QString &path, const QString &text)
{
    QFile file(path + QStringLiteral(".part"));
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    file.close();
    QFile::rename(path + QStringLiteral(".part"), path);
}

QCoro::Task<> negotiate(qv::MediaSession *session, bool offer, QString out, QString in)
{
    try {
        if (offer) {
            writeFile(out, co_await session->createOffer(qv::MediaDirection::sendrecv));
            co_await session->setRemoteAnswer(waitForFile(in));
        } else {
            writeFile(out, co_await session->createAnswer(waitForFile(in)));
        }
        std::printf("negotiated\n");
    } catch (const std::exception &error) {
        std::printf("failed: %s\n", error.what());
        QCoreApplication::exit(1);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: netcall_peer offer|answer OUT_SDP IN_SDP SOURCE SINK PTIME_MS\n");
        return 2;
    }
    // ended from outside at any moment, waiting for its SDP too: nothing to save
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    std::unique_ptr<qv::MediaEngine> engine;
    if (qv::mediaEngineKindFromEnvironment() == qv::MediaEngineKind::webrtcbin) {
        // webrtcbin sends the packet time the peer's SDP asks for (20 ms until it says)
        qv::GstMediaEngine::Config config = qv::GstMediaEngine::Config::fromEnvironment();
        config.loopbackOnly = true;
        config.testAudio = false;
        engine = std::make_unique<qv::GstMediaEngine>(config);
    } else {
        qv::NativeMediaEngine::Config config = qv::NativeMediaEngine::Config::fromEnvironment();
        config.loopbackOnly = true;
        config.testAudio = false;
        config.opusPacketMs = args[6].toInt();
        engine = std::make_unique<qv::NativeMediaEngine>(config);
    }
    qv::MediaOptions options;
    options.inputDeviceId = args[4];
    options.outputDeviceId = args[5];
    std::unique_ptr<qv::MediaSession> session = engine->createSession(options);
    QObject::connect(session.get(), &qv::MediaSession::remoteAudioStarted, [] {
        std::printf("audio\n");
        std::fflush(stdout);
    });
    QObject::connect(session.get(), &qv::MediaSession::failed, [](const QString &reason) {
        std::printf("failed: %s\n", qPrintable(reason));
        std::fflush(stdout);
    });
    // how the playout went so far, once a second (the benches read the last line)
    QTimer playout;
    if (auto *native = qobject_cast<qv::NativeMediaSession *>(session.get())) {
        QObject::connect(&playout, &QTimer::timeout, [native] {
            const qv::native::ReceiveCounters &c = native->receiveCounters();
            std::printf("playout: packets %llu concealed %llu recovered %llu underruns %llu shortened %llu "
                        "lengthened %llu\n",
                static_cast<unsigned long long>(c.packets.load()),
                static_cast<unsigned long long>(c.concealed.load()),
                static_cast<unsigned long long>(c.recovered.load()),
                static_cast<unsigned long long>(c.underruns.load()),
                static_cast<unsigned long long>(c.shortenedSamples.load()),
                static_cast<unsigned long long>(c.lengthenedSamples.load()));
            std::fflush(stdout);
        });
        playout.start(1000);
    }
    auto task = negotiate(session.get(), args[1] == QLatin1String("offer"), args[2], args[3]);
    return app.exec();
}
