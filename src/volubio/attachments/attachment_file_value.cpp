/*
 * Gives QML the readable size and preview address of a picked file, and converts whole lists
 * between picked files and their QML wrappers, keeping the order.
 */
#include "volubio/attachments/attachment_file_value.h"

#include "services/helpers/size_helper.h"
#include "volubio/images/chat_images.h"

namespace qv {

QString AttachmentFileValue::readableSize() const
{
    // As the chat's file bubble writes the size once it is sent.
    return SizeHelper::readableSize(m_file.size());
}

QUrl AttachmentFileValue::previewSource() const
{
    // The path wins when a file has both a path and bytes; with neither, the empty URL means there
    // is nothing to preview.
    if (m_file.path())
        return QUrl::fromLocalFile(*m_file.path());
    if (m_file.bytes())
        return ChatImages::memorySource(*m_file.bytes());
    return {};
}

QList<AttachmentFileValue> AttachmentFileValue::wrap(const QList<PickedFile> &files)
{
    QList<AttachmentFileValue> result;
    result.reserve(files.size());
    for (const PickedFile &file : files)
        result.append(AttachmentFileValue(file));
    return result;
}

QList<PickedFile> AttachmentFileValue::unwrap(const QList<AttachmentFileValue> &files)
{
    QList<PickedFile> result;
    result.reserve(files.size());
    for (const AttachmentFileValue &file : files)
        result.append(file.file());
    return result;
}

} // namespace qv
