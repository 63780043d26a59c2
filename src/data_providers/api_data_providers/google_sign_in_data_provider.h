#pragma once

#include "models/google_sign_in_args.h"
#include "services/helpers/task_scope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>

namespace qv {

/**
 * @brief Opens the identity provider's sign-in page in the system browser.
 *
 * The result comes back later through the program's URL scheme.
 */
class GoogleSignInDataProvider : public QObject
{
    Q_OBJECT

public:
    /// Opens a URL with the desktop's default handler and answers whether a program took it;
    /// tests replace it.
    using Launcher = std::function<QCoro::Task<bool>(QUrl)>;

    explicit GoogleSignInDataProvider(Launcher launcher = {}, QObject *parent = nullptr);

    /// True when a browser took the sign-in page.
    QCoro::Task<bool> requestToGoogleSignIn(GoogleSignInArgs args);

private:
    Launcher m_launcher;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
