#pragma once

#include "models/messenger/picked_file.h"

#include <QList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief A chosen or dropped file as QML sees it; C++ takes the record back with `file()`.
 */
class AttachmentFileValue
{
    Q_GADGET
    QML_VALUE_TYPE(attachmentFile)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(qint64 size READ size CONSTANT)
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(bool hasBytes READ hasBytes CONSTANT)
    Q_PROPERTY(bool isRenderImage READ isRenderImage CONSTANT)
    Q_PROPERTY(QString readableSize READ readableSize CONSTANT)
    Q_PROPERTY(QUrl previewSource READ previewSource CONSTANT)
    Q_PROPERTY(QString iconGlyph READ iconGlyph CONSTANT)

public:
    AttachmentFileValue() = default;
    explicit AttachmentFileValue(PickedFile file)
        : m_file(std::move(file))
    { }

    const PickedFile &file() const { return m_file; }
    QString name() const { return m_file.name(); }
    qint64 size() const { return m_file.size(); }
    QString path() const { return m_file.path().value_or(QString()); }
    bool hasBytes() const { return m_file.bytes().has_value(); }
    bool isRenderImage() const { return m_file.isRenderImage(); }
    /// "1.50 MB", "20.00 KB", "512 B": the size as the chat's file bubble writes it.
    QString readableSize() const;
    /// Where a preview picture is read: the file, or the bytes of dropped image data.
    QUrl previewSource() const;
    /// The icon-font glyph of a file that is not previewed.
    QString iconGlyph() const { return QString(QChar(m_file.icon().glyph)); }

    bool operator==(const AttachmentFileValue &other) const { return m_file == other.m_file; }

    static QList<AttachmentFileValue> wrap(const QList<PickedFile> &files);
    static QList<PickedFile> unwrap(const QList<AttachmentFileValue> &files);

private:
    PickedFile m_file;
};

} // namespace qv
