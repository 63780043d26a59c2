/*
 * Recases text piece by piece between blanks.
 */
#include "extensions/string_extension.h"

#include <QStringList>

namespace qv::StringExtension {

QString titleCase(const QString &text)
{
    QStringList pieces = text.split(u' ');
    for (QString &piece : pieces) {
        // Neighbouring blanks yield empty pieces, kept so that the join restores them.
        if (!piece.isEmpty())
            piece = piece.left(1).toUpper() + piece.mid(1).toLower();
    }
    return pieces.join(u' ');
}

} // namespace qv::StringExtension
