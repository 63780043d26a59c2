/*
 * Supplies the settings menu with its build text and with a debug row derived from the
 * application's debug level. The row is computed on each read, so the level's change signal only
 * has to be passed on.
 */
#include "bloc/settings/menu/settings_menu.h"

#include "app/app_debug.h"

#include <QClipboard>
#include <QGuiApplication>

namespace qv {

SettingsMenu::SettingsMenu(QString versionText, QObject *parent)
    : QObject(parent)
    , m_versionText(std::move(versionText))
{
    connect(&appDebug, &AppDebug::debugLevelChanged, this, &SettingsMenu::debugRowChanged);
}

SettingsMenu::DebugRow SettingsMenu::debugRow() const
{
    switch (appDebug.debugLevel()) {
    case DebugLevel::admin:
        return DebugRow::admin;
    case DebugLevel::user:
        return DebugRow::user;
    case DebugLevel::none:
        break;
    }
    return DebugRow::none;
}

void SettingsMenu::copyVersion() const
{
    // Without a clipboard the tap does nothing.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_versionText);
}

} // namespace qv
