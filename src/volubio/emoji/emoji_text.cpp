#include "volubio/emoji/emoji_text.h"

#include <QTextBoundaryFinder>

namespace qv {

int EmojiText::previousCharacterStart(const QString &text, int position)
{
    position = std::clamp(position, 0, int(text.size()));
    if (position == 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? 0 : int(previous);
}

} // namespace qv
