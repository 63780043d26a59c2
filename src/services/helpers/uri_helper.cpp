/*
 * Decodes percent-escaped text and opens links through the desktop. A launch parses the link
 * strictly, checks its scheme and target, and only then awaits SystemOpener; a failure at either
 * step ends at the one shared alert presenter or, failing that, in the log. Mail links take the
 * same path, while decoding stands apart and returns its input whenever it cannot decode all of
 * it.
 */
#include "services/helpers/uri_helper.h"

#include "services/helpers/log_sink.h"
#include "services/helpers/system_opener.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringDecoder>

namespace qv {

namespace {

UriHelper::AlertPresenter &alertPresenter()
{
    // Empty until setAlertPresenter() is called, so it must be tested before use.
    static UriHelper::AlertPresenter presenter;
    return presenter;
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - '0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - 'A' + 10;
    return -1;
}

} // namespace

QString UriHelper::safeDecodeUri(const std::optional<QString> &text)
{
    if (!text)
        return {};
    if (!text->contains(u'%'))
        return *text;
    // Escapes are gathered as bytes first, because one character may span several: "%C3%A9" is a
    // single "é".
    QByteArray bytes;
    bytes.reserve(text->size());
    for (qsizetype n = 0; n < text->size(); ++n) {
        const QChar c = text->at(n);
        if (c != u'%') {
            // Characters that are not escapes keep their UTF-8 form.
            qsizetype length = c.isHighSurrogate() && n + 1 < text->size() ? 2 : 1;
            bytes.append(QStringView(*text).mid(n, length).toUtf8());
            n += length - 1;
            continue;
        }
        // One broken escape returns the whole input, not a half-decoded mix: "50%" and "%41%zz"
        // come back as they are.
        if (n + 2 >= text->size())
            return *text;
        const int high = hexValue(text->at(n + 1));
        const int low = hexValue(text->at(n + 2));
        if (high < 0 || low < 0)
            return *text;
        bytes.append(char(high * 16 + low));
        n += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs on assignment to the QString, so hasError() means something only after
    // this line.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return *text;
    return decoded;
}

bool UriHelper::isAllowedLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // Web links need a host; mailto and tel carry their target in the path. A bare "mailto:" is
    // therefore refused.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"))
        return !url.path().isEmpty();
    return false;
}

QCoro::Task<bool> UriHelper::launch(QObject *context, QString url)
{
    // The view may be destroyed during the wait below; the QPointer then reads null and the
    // failure is only logged.
    QPointer<QObject> view(context);
    const bool hadView = context != nullptr;
    const QUrl parsed(url, QUrl::StrictMode);
    bool opened = false;
    const bool allowed = isAllowedLink(parsed);
    if (!allowed)
        LogSink::w(
            "UriHelper", QStringLiteral("launch: refused a link that is not http, https, mailto or tel"));
    else
        opened = co_await SystemOpener::open(parsed);
    if (!opened) {
        // The presenter gets the link as its third argument only if it passed the check, otherwise
        // an empty string.
        const QString text = QCoreApplication::translate("qv", "Could not launch ") + url;
        // Only while the view that asked still exists.
        if (hadView && view && alertPresenter())
            alertPresenter()(view, text, allowed ? url : QString());
        else
            LogSink::d("UriHelper", QStringLiteral("launch: could not open a link"));
    }
    co_return opened;
}

void UriHelper::mailTo(QObject *context, const QString &address)
{
    // The returned task is dropped: a QCoro coroutine starts at once and runs on without it.
    launch(context, QStringLiteral("mailto:") + address);
}

void UriHelper::setAlertPresenter(AlertPresenter presenter)
{
    alertPresenter() = std::move(presenter);
}

} // namespace qv
