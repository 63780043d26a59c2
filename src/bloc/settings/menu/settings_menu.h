#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

namespace qv {

/**
 * @brief What the settings menu shows besides its fixed rows: the running build's name in
 * the footer (copied to the clipboard on a tap) and which debug row, if any, it offers.
 *
 * The debug level is the application's current one and follows its changes.
 */
class SettingsMenu : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings menu's route provides it.")
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(qv::SettingsMenu::DebugRow debugRow READ debugRow NOTIFY debugRowChanged)

public:
    /// Which page the "Debug" row opens: none at debug level none.
    enum class DebugRow { none, admin, user, None = none, Admin = admin, User = user };
    Q_ENUM(DebugRow)

    explicit SettingsMenu(QString versionText, QObject *parent = nullptr);

    QString versionText() const { return m_versionText; }
    DebugRow debugRow() const;

    /// Puts the footer's text on the clipboard.
    Q_INVOKABLE void copyVersion() const;

Q_SIGNALS:
    void debugRowChanged();

private:
    QString m_versionText;
};

} // namespace qv
