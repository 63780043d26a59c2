#pragma once

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQmlIntegration>

namespace qv {

class AppNavigator;
class CoreBloc;

/**
 * @brief What the About page shows and does: the running build's name (copied on a tap),
 * the year of the rights line (fixed when the page opens), the way to the licences page, and
 * the way out, which asks the main page's controller for a version check.
 */
class AboutInfo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The About page's route provides it.")
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(int year READ year CONSTANT)

public:
    /// The longest link label shown whole; a longer one is cut and ends in "...".
    static constexpr int linkLabelLength = 40;

    AboutInfo(
        QString versionText, QDate today, CoreBloc *core, AppNavigator *navigator, QObject *parent = nullptr);

    QString versionText() const { return m_versionText; }
    int year() const { return m_year; }

    /// `text` cut to its first 40 characters followed by "..." when longer.
    Q_INVOKABLE QString linkLabel(const QString &text) const;
    /// Puts the build's name on the clipboard.
    Q_INVOKABLE void copyVersion() const;
    Q_INVOKABLE void openLicenses();
    /// Closes the page, then asks for the version check.
    Q_INVOKABLE void leave();

private:
    QString m_versionText;
    int m_year;
    QPointer<CoreBloc> m_core;
    QPointer<AppNavigator> m_navigator;
};

} // namespace qv
