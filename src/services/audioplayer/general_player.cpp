#include "services/audioplayer/general_player.h"

#include "app/app_logs.h"

#include <QAudioOutput>
#include <QDir>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QStandardPaths>

#include <algorithm>

namespace qv {

std::unique_ptr<AppPlayer> AppPlayer::getInstance(int volume)
{
    return std::make_unique<GeneralPlayer>(volume);
}

QCoro::Task<> AppPlayer::stopIfCurrent(quint64 generation)
{
    if (generation != m_generation) {
        log.d(this, QStringLiteral("stopIfCurrent: a newer sound plays, not stopped"));
        co_return;
    }
    co_await stop();
}

void AppPlayer::setRingtoneVolume(int volume)
{
    log.d(this, QStringLiteral("setRingtoneVolume: ringtoneVolume:%1").arg(volume));
    m_volume = std::clamp(volume, 0, 100) / 100.0;
}

GeneralPlayer::GeneralPlayer(int volume, QObject *parent)
    : AppPlayer(parent)
{
    m_volume = std::clamp(volume, 0, 100) / 100.0;
    // Qt Multimedia's first player loads its media back end, which also watches for cameras
    // and loads video plugins: about 3.5 MB that a session without a sound never needs. It is
    // made at the first sound, which then waits a few tens of milliseconds for it.
}

void GeneralPlayer::ensurePlatform()
{
    if (m_player || m_disposed)
        return;
    m_output = std::make_unique<QAudioOutput>();
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_output.get());
    connect(
        m_player.get(), &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
            log.w(this, QStringLiteral("player error"), LogError(text));
        });
}

GeneralPlayer::~GeneralPlayer()
{
    if (m_player)
        m_player->stop();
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
    return QFileInfo(path).isFile() ? path : QString();
}

void GeneralPlayer::start(const QUrl &source)
{
    noteSoundStarted();
    ensurePlatform();
    m_player->stop();
    m_player->setLoops(m_loop ? QMediaPlayer::Infinite : 1);
    m_output->setVolume(float(m_volume));
    m_player->setSource(source);
    m_player->play();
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
    if (m_player) {
        m_player->stop();
        m_player->setSource(QUrl());
    }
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
    if (m_player)
        m_player->stop();
    m_player.reset();
    m_output.reset();
    co_return;
}

} // namespace qv
