#pragma once

#include "volubio/attachments/attachment_file_value.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QQuickItem>

#include <functional>

class QMimeData;

namespace qv {

/**
 * @brief A drop target for files from the desktop and picture data from other programs.
 *
 * Offers the copy action while something that can give files (file URLs, PNG, JPEG or
 * GIF data) or plain text is dragged over it. A drop turns each file URL into a file
 * record (read on a worker thread; a file above the largest attachment any channel takes
 * is not read, only sized, so the chat's size check refuses it) and picture data into a
 * record named "dropped_image_<ms>_<index>.<ext>". `filesDropped` then fires once with
 * every record that could be made, never with an empty list; folders, vanished files and
 * plain text give nothing.
 */
class FileDropArea : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged)
    Q_PROPERTY(bool reading READ reading NOTIFY readingChanged)
    /// Whether drags are taken at all (off for channels without attachments). Unlike
    /// `enabled`, it leaves the wrapped view working.
    Q_PROPERTY(bool accepting READ accepting WRITE setAccepting NOTIFY acceptingChanged)

public:
    explicit FileDropArea(QQuickItem *parent = nullptr);

    bool hovered() const { return m_hovered; }
    bool reading() const { return m_pending > 0; }
    bool accepting() const { return flags().testFlag(ItemAcceptsDrops); }
    void setAccepting(bool accepting);

    /// Whether dragged data can be offered the copy action.
    static bool canProvideFiles(const QMimeData *data);
    /// The records of one drop, read as the drop area reads them: the files of `urls` that are
    /// on this computer, then the picture data when a format is given.
    static QCoro::Task<QList<PickedFile>> readDrop(
        QList<QUrl> urls, QByteArray imageData, QString imageFormat, qint64 stampMs);
    /// The name of dropped picture data: "dropped_image_<ms>_<index>.png" and the like.
    static QString droppedName(const QString &format, qint64 stampMs, int index);

    /// Where the time of a drop comes from (tests pin it).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    void hoveredChanged();
    void readingChanged();
    void acceptingChanged();
    void filesDropped(const QList<qv::AttachmentFileValue> &files);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setHovered(bool hovered);
    QCoro::Task<> deliver(QList<QUrl> urls, QByteArray imageData, QString imageFormat, qint64 stampMs);

    bool m_hovered = false;
    int m_pending = 0;
    std::function<qint64()> m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
};

} // namespace qv
