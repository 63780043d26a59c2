#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace qv {

/**
 * @brief Decoding of link texts and the opening of links with the system's handlers.
 *
 * Only http, https, mailto and tel links are opened (through SystemOpener, which knows
 * whether a program took the address); any other address is refused with a log line. When a
 * link cannot be opened and the view that asked still exists, the alert presenter shows
 * "Could not launch " and the address, which the agent can then copy.
 */
class UriHelper
{
public:
    /// Shows an alert for a view (the UI kit plugs its alert snack bar in here); `address` is
    /// the link the agent may copy to open it by hand ("" for a link that was refused).
    using AlertPresenter = std::function<void(QObject *context, const QString &text, const QString &address)>;

    /// "" for none; percent-escapes decoded as UTF-8 ("+" stays); unchanged when invalid.
    static QString safeDecodeUri(const std::optional<QString> &text);

    /// Opens `url` with the system's handler; failures are reported, never thrown.
    /// Yields true when the link was handed over.
    static QCoro::Task<bool> launch(QObject *context, QString url);
    /// launch of "mailto:" and the address, not waited for.
    static void mailTo(QObject *context, const QString &address);

    /// Whether a link of this form may be handed to the system.
    static bool isAllowedLink(const QUrl &url);

    static void setAlertPresenter(AlertPresenter presenter);
};

} // namespace qv
