/*
 * Static checks and actions without shared state: openLink() passes a link on only after
 * isOpenableLink() accepts it, while mayCall() and copyNumber() speak to the user through snack
 * bars.
 */
#include "ui/buttons/tile/tile_actions.h"

#include "app/app_logs.h"
#include "services/helpers/check_helper.h"
#include "services/helpers/transformer_helper.h"
#include "services/helpers/uri_helper.h"
#include "ui/notifications/snack_bars.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace qv {

QString TileActions::dialledNumber(const QString &number)
{
    return checkNumberIsSip(number) ? number : TransformerHelper::clearedPhoneNumber(number);
}

bool TileActions::mayCall(QQuickItem *context, int callsCount)
{
    // With the limit of 5, a count of 4 passes and a count of 5 is refused.
    if (callsCount < maxActiveCalls)
        return true;
    SnackBars::alert(context, QCoreApplication::translate("qv", "You have reached maximum active calls"));
    return false;
}

bool TileActions::isOpenableLink(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mailto link has no host, its address is the path: "mailto:" alone is refused.
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool TileActions::openLink(QQuickItem *context, const QString &link)
{
    if (!isOpenableLink(link)) {
        log.w(QStringLiteral("TileActions"),
            QStringLiteral("openLink: refused a link that is no web page or e-mail"));
        return false;
    }
    // isOpenableLink() judged the trimmed text, so the same trimmed text must be launched.
    UriHelper::launch(context, link.trimmed());
    return true;
}

void TileActions::copyNumber(QQuickItem *context, const QString &number)
{
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(number);
    SnackBars::info(context, QCoreApplication::translate("qv", "Number copied to clipboard"));
}

} // namespace qv
