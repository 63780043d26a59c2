#include "ui/links/links.h"

#include "app/app_config.h"
#include "services/helpers/uri_helper.h"
#include "ui/notifications/snack_bars.h"

#include <QCoro/QCoroTask>
#include <QJSEngine>
#include <QPointer>
#include <QQuickItem>

namespace qv {

Links::Links(QObject *parent)
    : QObject(parent)
{
    // A failed launch is shown next to the view that asked, while it is still there.
    UriHelper::setAlertPresenter([](QObject *context, const QString &text) {
        if (auto *item = qobject_cast<QQuickItem *>(context))
            SnackBars::alert(item, text, {});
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
