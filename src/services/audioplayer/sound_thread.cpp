#include "services/audioplayer/sound_thread.h"

#include <QCoreApplication>
#include <QThread>

namespace qv {

namespace {

QThread *g_thread = nullptr;

void endSoundThread()
{
    QThread *thread = std::exchange(g_thread, nullptr);
    if (!thread)
        return;
    // What was let go on the thread (deleteLater) is deleted as its loop ends.
    thread->quit();
    thread->wait();
    delete thread;
}

} // namespace

QThread *SoundThread::instance()
{
    if (g_thread)
        return g_thread;
    if (!QCoreApplication::instance())
        return nullptr;
    g_thread = new QThread;
    g_thread->setObjectName(QStringLiteral("qv-sounds"));
    g_thread->start();
    // Run as the application object is destroyed, before the libraries' own clean-up.
    qAddPostRoutine(&endSoundThread);
    return g_thread;
}

} // namespace qv
