#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace qv {

/**
 * @brief One snack bar a controller asks its page for. The controller sends it once on its
 * presentation stream; the page's `PresentedSnackBars` shows it after the current frame, so
 * no view watches a state flag for it.
 *
 *   present(QVariant::fromValue(SnackBarRequest::alert(state().error)));
 */
struct SnackBarRequest
{
    enum class Kind { alert, info };

    Kind kind = Kind::alert;
    QString message;
    /// The alert's options (see SnackBars::alert): link, linkText, copyText, showCloseIcon.
    QVariantMap options;
    /// Asked again when the page shows the request, after the current frame: false drops it
    /// (the failure it tells of is over already).
    std::function<bool()> stillWanted;

    static SnackBarRequest alert(const QString &message, const QVariantMap &options = {})
    {
        return SnackBarRequest { Kind::alert, message, options, {} };
    }
    static SnackBarRequest info(const QString &message)
    {
        return SnackBarRequest { Kind::info, message, {}, {} };
    }
};

} // namespace qv

Q_DECLARE_METATYPE(qv::SnackBarRequest)
