#include "volubio/messages/message_text.h"

#include "services/helpers/link_finder.h"
#include "services/helpers/uri_helper.h"

#include <QUrl>

namespace qv {
namespace {

QString escaped(const QString &text)
{
    return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}

} // namespace

QList<MessageText::Span> MessageText::parse(const QString &text)
{
    QList<Span> spans;
    qsizetype position = 0;
    for (const LinkFinder::Link &link : LinkFinder::find(text)) {
        if (link.start > position)
            spans.append({ text.mid(position, link.start - position), {} });
        const QString found = text.mid(link.start, link.length);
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

QString MessageText::phoneOf(const QString &link)
{
    return link.startsWith(u"tel:") ? link.mid(4) : QString();
}

} // namespace qv
