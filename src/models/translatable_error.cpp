#include "models/translatable_error.h"

#include <QCoreApplication>

namespace qv {

// The base class receives a UTF-8 copy for what(), while m_text keeps the QString that
// translated() looks up.
TranslatableError::TranslatableError(const QString &text, bool showSupportLink)
    : std::runtime_error(text.toStdString())
    , m_text(text)
    , m_showSupportLink(showSupportLink)
{ }

QString TranslatableError::translated() const
{
    const QByteArray key = m_text.toUtf8();
    return QCoreApplication::translate("qv", key.constData());
}

} // namespace qv
