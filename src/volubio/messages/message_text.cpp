/*
 * Turns message text into links and cuts long text into pieces. parse() splits the text into
 * spans, and toStyledText() escapes and joins them. Every cut for a bubble goes through partEnd(),
 * so preview(), isLong() and parts() agree on where a piece ends.
 */
#include "volubio/messages/message_text.h"

#include "services/helpers/link_finder.h"
#include "services/helpers/uri_helper.h"

#include <QUrl>

#include <algorithm>

namespace qv {
namespace {

QString escaped(const QString &text)
{
    // Escaping comes first, or the added <br> would be escaped as well.
    return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}

} // namespace

QList<MessageText::Span> MessageText::parse(const QString &text)
{
    QList<Span> spans;
    qsizetype position = 0;
    // Plain text is taken from the gap before each link, so this relies on links that come in
    // order and do not overlap.
    for (const LinkFinder::Link &link : LinkFinder::find(text)) {
        if (link.start > position)
            spans.append({ text.mid(position, link.start - position), {} });
        const QString found = text.mid(link.start, link.length);
        // A link without a kind gets an empty target and is then styled as plain text.
        spans.append({ found, link.kind ? LinkFinder::targetOf(*link.kind, found) : QString() });
        position = link.start + link.length;
    }
    if (position < text.size())
        spans.append({ text.mid(position), {} });
    return spans;
}

QString MessageText::toStyledText(const QString &text)
{
    QString result;
    for (const Span &span : parse(text)) {
        // The target is escaped too, since a quote in it would end the href attribute.
        if (span.target.isEmpty())
            result += escaped(span.text);
        else
            result += QStringLiteral("<a href=\"") + span.target.toHtmlEscaped() + QStringLiteral("\">")
                + escaped(span.text) + QStringLiteral("</a>");
    }
    return result;
}

bool MessageText::openLink(QQuickItem *context, const QString &link)
{
    const QString scheme = QUrl(link).scheme().toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto")
        return false;
    UriHelper::launch(context, link);
    return true;
}

qsizetype MessageText::partEnd(const QString &text, qsizetype from, qsizetype characters, qsizetype lines)
{
    const qsizetype limit = std::min(text.size(), from + characters);
    qsizetype breaks = 0;
    for (qsizetype i = from; i < limit; ++i) {
        // The break that fills the last line stays in this part, so joined parts lose nothing:
        // with 30 lines, the part ends just after the 30th break.
        if (text.at(i) == u'\n' && ++breaks >= lines)
            return i + 1;
    }
    if (limit == text.size())
        return limit;
    // A blank near the end keeps a link or a word whole; a text without one is cut anyway.
    constexpr qsizetype nearEnd = 200;
    // With from 0 and limit 2000 this looks at characters 1999 down to 1800 and cuts after the
    // first blank found.
    for (qsizetype i = limit; i > from && i > limit - nearEnd; --i) {
        if (text.at(i - 1).isSpace())
            return i;
    }
    // Never between the two halves of a character outside the basic plane.
    if (limit > from + 1 && text.at(limit - 1).isHighSurrogate())
        return limit - 1;
    return limit;
}

QString MessageText::preview(const QString &text)
{
    if (text.size() <= previewCharacters && text.count(u'\n') < previewLines)
        return text;
    return text.left(partEnd(text, 0, previewCharacters, previewLines));
}

bool MessageText::isLong(const QString &text)
{
    return partEnd(text, 0, previewCharacters, previewLines) < text.size();
}

QStringList MessageText::parts(const QString &text, int characters, int lines)
{
    QStringList parts;
    const qsizetype size = std::max(1, characters);
    const qsizetype height = std::max(1, lines);
    // Sizes of at least 1 make partEnd() return more than `from`, which is what ends this loop.
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype end = partEnd(text, from, size, height);
        parts.append(text.mid(from, end - from));
        from = end;
    }
    return parts;
}

QString MessageText::phoneOf(const QString &link)
{
    return link.startsWith(u"tel:") ? link.mid(4) : QString();
}

} // namespace qv
