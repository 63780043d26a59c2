#include "volubio/messages/message_text.h"

#include "services/helpers/uri_helper.h"

#include <QRegularExpression>
#include <QUrl>

namespace qv {
namespace {

const QString emailPattern = QStringLiteral(R"(\b[\w\.-]+@[\w\.-]+\.\w{2,4}\b)");
const QString phonePattern
    = QStringLiteral(R"((\+?( |-|\.)?\d{1,2}( |-|\.)?)?(\(?\d{3}\)?|\d{3})( |-|\.)?(\d{3}( |-|\.)?\d{4}))");

QString webPattern()
{
    static const char *words[] = { "com", "net", "org", "edu", "gov", "mil", "aero", "asia", "biz", "cat",
        "coop", "info", "int", "jobs", "xyz", "online", "site", "tech", "store", "mobi", "museum", "name",
        "post", "pro", "tel", "travel", "dev", "app", "blog", "design", "digital", "cloud", "media", "chat",
        "finance", "world", "group", "today", "news", "team", "center", "zone", "company", "xxx" };
    static const char *codes = "ac ad ae af ag ai al am an ao aq ar as at au aw ax az ba bb bd be bf bg bh "
                               "bi bj bm bn bo br bs bt bv bw "
                               "by bz ca cc cd cf cg ch ci ck cl cm cn co cr cs cu cv cx cy cz dd de dj dk "
                               "dm do dz ec ee eg eh er es et "
                               "eu fi fj fk fm fo fr ga gb gd ge gf gg gh gi gl gm gn gp gq gr gs gt gu gw "
                               "gy hk hm hn hr ht hu id ie il "
                               "im in io iq ir is it je jm jo jp ke kg kh ki km kn kp kr kw ky kz la lb lc "
                               "li lk lr ls lt lu lv ly ma mc "
                               "md me mg mh mk ml mm mn mo mp mq mr ms mt mu mv mw mx my mz na nc ne nf ng "
                               "ni nl no np nr nu nz om pa pe "
                               "pf pg ph pk pl pm pn pr ps pt pw py qa re ro rs ru rw sa sb sc sd se sg sh "
                               "si sj ja sk sl sm sn so sr ss "
                               "st su sv sx sy sz tc td tf tg th tj tk tl tm tn to tp tr tt tv tw tz ua ug "
                               "uk us uy uz va vc ve vg vi vn "
                               "vu wf ws ye yt yu za zm zw";
    QStringList alternatives;
    for (const char *word : words)
        alternatives.append(QString::fromLatin1(word));
    alternatives += QString::fromLatin1(codes).split(u' ');
    return QStringLiteral(R"(\b((https?:\/\/)?(www\.)?([\w\-]+\.)+()") + alternatives.join(u'|')
        + QStringLiteral(R"()\b([\/?][^\s<>"']*)?))");
}

struct Rule
{
    MessageText::LinkKind kind;
    QRegularExpression expression;
};

const QList<Rule> &rules()
{
    static const QList<Rule> list = [] {
        const auto options
            = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
        return QList<Rule> { { MessageText::LinkKind::email, QRegularExpression(emailPattern, options) },
            { MessageText::LinkKind::url, QRegularExpression(webPattern(), options) },
            { MessageText::LinkKind::phone, QRegularExpression(phonePattern, options) } };
    }();
    return list;
}

const QRegularExpression &combined()
{
    static const QRegularExpression expression(
        QStringLiteral("(") + emailPattern + u'|' + webPattern() + u'|' + phonePattern + u')',
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

QString targetOf(MessageText::LinkKind kind, const QString &text)
{
    switch (kind) {
    case MessageText::LinkKind::email:
        return QStringLiteral("mailto:") + text;
    case MessageText::LinkKind::url:
        return text.startsWith(u"http://", Qt::CaseInsensitive)
                || text.startsWith(u"https://", Qt::CaseInsensitive)
            ? text
            : QStringLiteral("http://") + text;
    case MessageText::LinkKind::phone:
        return QStringLiteral("tel:") + text;
    }
    return {};
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}

} // namespace

QList<MessageText::Span> MessageText::parse(const QString &text)
{
    QList<Span> spans;
    qsizetype position = 0;
    auto matches = combined().globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        if (match.capturedLength() == 0)
            continue;
        if (match.capturedStart() > position)
            spans.append({ text.mid(position, match.capturedStart() - position), {} });
        const QString found = match.captured();
        QString target;
        for (const Rule &rule : rules()) {
            if (rule.expression.match(found).hasMatch()) {
                target = targetOf(rule.kind, found);
                break;
            }
        }
        spans.append({ found, target });
        position = match.capturedEnd();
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
