#pragma once

#include "volubio/stickers/lottie_document.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace qv {

/**
 * @brief Plays a sticker (".tgs" or Lottie JSON file) in a QML scene.
 *
 * Frames are drawn at the item's size on the GUI thread while the item is visible and
 * `playing`; the animation loops. A file that cannot be used sets `status` to Error with
 * `errorString`, and the item draws nothing (the QML around it shows the placeholder).
 */
class StickerImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY playingChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY statusChanged)
    Q_PROPERTY(int frameCount READ frameCount NOTIFY statusChanged)
    Q_PROPERTY(int currentFrame READ currentFrame WRITE setCurrentFrame NOTIFY currentFrameChanged)
    Q_PROPERTY(QSize sourceSize READ sourceSize NOTIFY statusChanged)

public:
    enum Status { Null, Ready, Error };
    Q_ENUM(Status)

    explicit StickerImage(QQuickItem *parent = nullptr);
    ~StickerImage() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    bool playing() const { return m_playing; }
    void setPlaying(bool playing);
    Status status() const { return m_status; }
    QString errorString() const { return m_errorString; }
    int frameCount() const { return m_document ? m_document->frameCount() : 0; }
    int currentFrame() const { return m_frame; }
    void setCurrentFrame(int frame);
    QSize sourceSize() const { return m_document ? m_document->size() : QSize(); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void sourceChanged();
    void playingChanged();
    void statusChanged();
    void currentFrameChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void load();
    void updateTimer();
    void advance();

    QUrl m_source;
    bool m_playing = true;
    Status m_status = Null;
    QString m_errorString;
    std::optional<LottieDocument> m_document;
    int m_frame = 0;
    QTimer m_timer;
};

} // namespace qv
