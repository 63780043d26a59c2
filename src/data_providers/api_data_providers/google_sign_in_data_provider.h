#pragma once

#include "models/google_sign_in_args.h"

#include <QObject>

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
    /// Opens a URL with the desktop's default handler; tests replace it.
    using Launcher = std::function<bool(const QUrl &)>;

    explicit GoogleSignInDataProvider(Launcher launcher = {}, QObject *parent = nullptr);

    /// True when the sign-in page was opened.
    bool requestToGoogleSignIn(const GoogleSignInArgs &args);

private:
    Launcher m_launcher;
};

} // namespace qv
