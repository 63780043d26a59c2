#pragma once

#include "bloc/settings/licenses/third_party_licenses.h"

#include <QObject>
#include <QPointer>
#include <QtQmlIntegration>

namespace qv {

class AppNavigator;

/**
 * @brief The licences page's list of components and the way to each one's text: opening a
 * row pushes "LicenceDetailPage" with the row's title and licence text.
 */
class LicensesList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The licences page's route provides it.")
    Q_PROPERTY(QList<qv::LicenseRecord> records READ records CONSTANT)

public:
    LicensesList(QList<LicenseRecord> records, AppNavigator *navigator, QObject *parent = nullptr);

    QList<LicenseRecord> records() const { return m_records; }

    /// The licence text of the row at `index`; empty for a row without one.
    QString licenceText(int index) const;
    Q_INVOKABLE void open(int index);
    Q_INVOKABLE void leave();

private:
    QList<LicenseRecord> m_records;
    QPointer<AppNavigator> m_navigator;
};

} // namespace qv
