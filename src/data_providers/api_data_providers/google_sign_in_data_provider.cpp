/*
 * Checks a sign-in address and passes it to a launcher, by default the system opener, whose answer
 * becomes the result.
 */
#include "data_providers/api_data_providers/google_sign_in_data_provider.h"

#include "app/app_logs.h"
#include "services/helpers/system_opener.h"

namespace qv {

GoogleSignInDataProvider::GoogleSignInDataProvider(Launcher launcher, QObject *parent)
    : QObject(parent)
    , m_launcher(std::move(launcher))
{
    // An empty std::function throws when called, so the default is put in here and
    // requestToGoogleSignIn can call m_launcher without a check.
    if (!m_launcher)
        m_launcher = [](QUrl url) { return SystemOpener::open(std::move(url)); };
}

QCoro::Task<bool> GoogleSignInDataProvider::requestToGoogleSignIn(GoogleSignInArgs args)
{
    log.d(this, QStringLiteral("requestToGoogleSignIn"));
    const QUrl url = args.urlToGoogleSingIn();
    // Only a complete https address can be handed to the browser.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        co_return false;
    co_return co_await m_scope(m_launcher(url));
}

} // namespace qv
