#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration>

namespace qv {

/// One open-source component of the build: its name, what it is, and its Debian packages with
/// their versions ("libssl3 3.0.15-1~deb12u1").
struct LicenseRecord
{
    Q_GADGET
    QML_VALUE_TYPE(licenseRecord)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
    Q_PROPERTY(QStringList packages MEMBER packages CONSTANT)

public:
    QString name;
    QString description;
    QStringList packages;
    /// The resource file of the licence text.
    QString textFile;

    /// The name with its first character upper-cased; a name starting with "_" unchanged.
    QString title() const;
    bool operator==(const LicenseRecord &) const = default;
};

/**
 * @brief The licence texts compiled into the program: the list the build gathered from the
 * installed packages' copyright files, in its order, and each component's text.
 */
class ThirdPartyLicenses
{
public:
    /// Where the build puts the list and the texts.
    static constexpr const char *resourceFolder = ":/licenses";

    /// The records in build order; empty (logged) when the list is missing or unreadable.
    static QList<LicenseRecord> records(const QString &folder = QString::fromLatin1(resourceFolder));
    /// The licence text of a record; empty when it has none.
    static QString text(
        const LicenseRecord &record, const QString &folder = QString::fromLatin1(resourceFolder));
};

} // namespace qv
