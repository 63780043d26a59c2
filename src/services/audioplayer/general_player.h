#pragma once

#include "services/audioplayer/app_player.h"

#include <QUrl>

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace qv {

/**
 * @brief The call-sound player over Qt Multimedia (one QMediaPlayer with its QAudioOutput).
 *
 * Packaged sounds live at ":/assets/sounds/<name>"; a file of the same name in the
 * user's documents folder replaces one. After dispose() every operation is refused.
 */
class GeneralPlayer : public AppPlayer
{
    Q_OBJECT

public:
    explicit GeneralPlayer(int volume, QObject *parent = nullptr);
    ~GeneralPlayer() override;

    QCoro::Task<> play(QString fileName, bool isLoop = false) override;
    QCoro::Task<> playAsset(QString fileName) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> dispose() override;

    bool isDisposed() const { return m_disposed; }
    bool isLooping() const { return m_loop; }
    /// The platform player (null before the first sound and after dispose), for inspection.
    QMediaPlayer *platformPlayer() const { return m_player.get(); }
    QAudioOutput *audioOutput() const { return m_output.get(); }

    /// The packaged sound's address.
    static QUrl assetUrl(const QString &fileName);
    /// The documents folder's file of that name, or empty when there is none (or the name
    /// is not a plain file name).
    static QString documentsFile(const QString &fileName);

private:
    void start(const QUrl &source);
    void ensurePlatform();

    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    bool m_disposed = false;
    bool m_loop = false;
};

} // namespace qv
