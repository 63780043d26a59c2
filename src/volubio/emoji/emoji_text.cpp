#include "volubio/emoji/emoji_text.h"

#include "volubio/emoji/emoji_model.h"

#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <atomic>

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

void EmojiText::prepareTable()
{
    static std::atomic_bool started { false };
    if (started.exchange(true))
        return;
    // The table is built once per process; a panel opened before the worker is done waits
    // for it rather than shaping the emojis a second time.
    QThreadPool::globalInstance()->start([] { EmojiModel::drawableRows(); });
}

} // namespace qv
