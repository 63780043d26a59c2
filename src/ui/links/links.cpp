#include "ui/links/links.h"

#include "app/app_config.h"
#include "services/helpers/uri_helper.h"
#include "ui/notifications/snack_bars.h"

#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPointer>
#include <QQuickItem>

namespace qv {

Links::Links(QObject *parent)
    : QObject(parent)
{
    // A failed launch is shown next to the view that asked, while it is still there.
    // The address stays on screen with a button that copies it, so the agent can open it by
    // hand where no program took it.
    UriHelper::setAlertPresenter([](QObject *context, const QString &text, const QString &address) {
        if (auto *item = qobject_cast<QQuickItem *>(context))
            SnackBars::alert(item, text,
                address.isEmpty() ? QVariantMap {} : QVariantMap { { QStringLiteral("copyText"), address } });
    });
}

Links *Links::create(QQmlEngine *, QJSEngine *)
{
    static Links *instance = new Links;
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

void Links::open(QQuickItem *context, const QString &url)
{
    UriHelper::launch(context, url);
}

void Links::copyToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

QString Links::support()
{
    return appConfig.stage().support();
}

QString Links::forgotPassword()
{
    return appConfig.stage().forgotPassword();
}

QString Links::termsOfUse()
{
    return appConfig.stage().termsOfUse();
}

QString Links::privacyPolicy()
{
    return appConfig.stage().privacyPolicy();
}

QString Links::email()
{
    return appConfig.stage().email();
}

} // namespace qv
