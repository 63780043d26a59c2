/*
 * Turns play and stop requests into queued calls on a deck that lives on the sound thread, so the
 * caller does not wait for the media back end. A name is looked up first in the documents folder,
 * then among the packaged sounds, and the address found goes through one start step, which makes
 * the deck if needed. Errors raised on the way are logged, not passed on. Disposal is final: later
 * requests are dropped.
 */
#include "services/audioplayer/general_player.h"

#include "app/app_logs.h"
#include "services/audioplayer/sound_deck.h"
#include "services/audioplayer/sound_thread.h"

#include <QDir>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

namespace qv {

std::unique_ptr<AppPlayer> AppPlayer::getInstance(int volume)
{
    return std::make_unique<GeneralPlayer>(volume);
}

QCoro::Task<> AppPlayer::stopIfCurrent(quint64 generation)
{
    // A caller that asks late, with the number of its own sound, must not cut the one that
    // replaced it.
    if (generation != m_generation) {
        log.d(this, QStringLiteral("stopIfCurrent: a newer sound plays, not stopped"));
        co_return;
    }
    co_await stop();
}

void AppPlayer::setRingtoneVolume(int volume)
{
    log.d(this, QStringLiteral("setRingtoneVolume: ringtoneVolume:%1").arg(volume));
    // 150 becomes 1.0 and 45 becomes 0.45. start() copies the value, so a sound already handed to
    // the deck keeps its volume.
    m_volume = std::clamp(volume, 0, 100) / 100.0;
}

GeneralPlayer::GeneralPlayer(int volume, QObject *parent)
    : AppPlayer(parent)
{
    m_volume = std::clamp(volume, 0, 100) / 100.0;
    // Qt Multimedia's first player loads its media back end, which also watches for cameras
    // and loads video plugins: about 3.5 MB that a session without a sound never needs. It is
    // made at the first sound, on the sound thread.
}

GeneralPlayer::~GeneralPlayer()
{
    if (m_deck)
        m_deck->deleteLater(); // on the sound thread, which releases the platform player there
}

SoundDeck *GeneralPlayer::deck()
{
    // m_deck is null after dispose(), so this also keeps a disposed player from making a new deck.
    if (m_deck || m_disposed)
        return m_deck;
    QThread *thread = SoundThread::instance();
    if (!thread)
        return nullptr;
    // Made without a parent, because Qt does not move an object that has one to another thread.
    m_deck = new SoundDeck;
    m_deck->moveToThread(thread);
    connect(m_deck, &SoundDeck::started, this, &GeneralPlayer::soundStarted);
    connect(m_deck, &SoundDeck::ended, this, &GeneralPlayer::soundEnded);
    connect(m_deck, &SoundDeck::released, this, &GeneralPlayer::soundReleased);
    connect(m_deck, &SoundDeck::failed, this,
        [this](const QString &text) { log.w(this, QStringLiteral("player error"), LogError(text)); });
    return m_deck;
}

QUrl GeneralPlayer::assetUrl(const QString &fileName)
{
    return QUrl(QStringLiteral("qrc:/assets/sounds/") + fileName);
}

QString GeneralPlayer::documentsFile(const QString &fileName)
{
    // Only a plain name: a sound name from the settings must not lead out of the folder.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))
        || fileName == QLatin1String("..") || fileName == QLatin1String("."))
        return {};
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        return {};
    const QString path = QDir(folder).filePath(fileName);
    // A folder of that name does not count, so play() falls back to the packaged sound.
    return QFileInfo(path).isFile() ? path : QString();
}

void GeneralPlayer::start(const QUrl &source)
{
    noteSoundStarted();
    SoundDeck *target = deck();
    if (!target)
        throw std::runtime_error("no sound thread");
    const int loops = m_loop ? int(QMediaPlayer::Infinite) : 1;
    const auto volume = float(m_volume);
    // Copies are captured, not members: the deck runs this later on its own thread, when m_loop
    // and m_volume may have changed.
    QMetaObject::invokeMethod(
        target, [target, source, loops, volume] { target->start(source, loops, volume); },
        Qt::QueuedConnection);
}

QCoro::Task<> GeneralPlayer::play(QString fileName, bool isLoop)
{
    log.d(this, QStringLiteral("play: fileName:%1 isLoop:%2").arg(fileName, isLoop ? "true" : "false"));
    if (m_disposed) {
        log.w(this, QStringLiteral("Cannot play, player is disposed"));
        co_return;
    }
    try {
        m_loop = isLoop;
        const QString custom = documentsFile(fileName);
        if (!custom.isEmpty())
            start(QUrl::fromLocalFile(custom));
        else
            co_await playAsset(fileName);
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("play"), LogError(error));
    }
}

QCoro::Task<> GeneralPlayer::playAsset(QString fileName)
{
    log.d(this, QStringLiteral("playAsset: fileName:") + fileName);
    if (m_disposed) {
        log.w(this, QStringLiteral("Cannot playAsset, player is disposed"));
        co_return;
    }
    try {
        // ring.wav is checked as :/assets/sounds/ring.wav but played as
        // qrc:/assets/sounds/ring.wav, the form QUrl needs. An empty name gives the folder itself
        // and is refused.
        if (fileName.contains(QLatin1Char('/'))
            || !QFileInfo(QStringLiteral(":/assets/sounds/") + fileName).isFile())
            throw std::runtime_error("no such sound: " + fileName.toStdString());
        start(assetUrl(fileName));
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("playAsset"), LogError(error));
    }
    co_return;
}

QCoro::Task<> GeneralPlayer::stop()
{
    log.d(this, QStringLiteral("stop"));
    if (m_disposed) {
        log.w(this, QStringLiteral("Cannot stop, player already disposed"));
        co_return;
    }
    // Read directly, not through deck(), so that stopping before any sound does not make one.
    if (SoundDeck *target = m_deck)
        QMetaObject::invokeMethod(
            target, [target] { target->release(); }, Qt::QueuedConnection);
    co_return;
}

QCoro::Task<> GeneralPlayer::dispose()
{
    log.d(this, QStringLiteral("dispose"));
    if (m_disposed) {
        log.w(this, QStringLiteral("Already disposed"));
        co_return;
    }
    m_disposed = true;
    // Emptied so that the destructor does not delete it again; calls queued earlier still run
    // before the deletion.
    if (SoundDeck *target = std::exchange(m_deck, nullptr))
        target->deleteLater();
    co_return;
}

} // namespace qv
