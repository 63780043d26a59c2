/*
 * Serves the About page's text and actions, holding the navigator and the main controller as
 * guarded pointers so that an action whose target is gone does nothing.
 */
#include "bloc/settings/about/about_info.h"

#include "app/app_routes.h"
#include "bloc/core/core_bloc.h"
#include "services/helpers/str_helper.h"

#include <QClipboard>
#include <QGuiApplication>

namespace qv {

AboutInfo::AboutInfo(
    QString versionText, QDate today, CoreBloc *core, AppNavigator *navigator, QObject *parent)
    : QObject(parent)
    , m_versionText(std::move(versionText))
    , m_year(today.year())
    , m_core(core)
    , m_navigator(navigator)
{ }

QString AboutInfo::linkLabel(const QString &text) const
{
    return StrHelper::ellipsis(linkLabelLength, text);
}

void AboutInfo::copyVersion() const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_versionText);
}

void AboutInfo::openLicenses()
{
    if (m_navigator)
        m_navigator->push(AppRoutes::licenses);
}

void AboutInfo::leave()
{
    // The page (and this object with it) may go with the pop: keep what is needed first.
    const QPointer<CoreBloc> core = m_core;
    if (m_navigator)
        m_navigator->pop();
    // Uses only the local copy, since this object may no longer exist. The copy itself turns null
    // if the controller was destroyed by the pop.
    if (core)
        core->checkVersion();
}

} // namespace qv
