/*
 * Passes page opening and closing to the navigator and can start a settings upload first; either
 * target may be gone by then.
 */
#include "bloc/settings/frame/settings_navigation.h"

#include "app/app_routes.h"
#include "bloc/core/core_bloc.h"

namespace qv {

SettingsNavigation::SettingsNavigation(CoreBloc *core, AppNavigator *navigator, QObject *parent)
    : QObject(parent)
    , m_core(core)
    , m_navigator(navigator)
{ }

void SettingsNavigation::open(const QString &page)
{
    if (m_navigator)
        m_navigator->push(page);
}

void SettingsNavigation::leave(bool save)
{
    // A core already destroyed just skips the upload; the page still closes.
    if (save && m_core)
        m_core->saveSettingsToCloud(true);
    if (m_navigator)
        m_navigator->pop();
}

} // namespace qv
