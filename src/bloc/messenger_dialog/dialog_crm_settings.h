#pragma once

#include <QObject>
#include <QtQmlIntegration>

namespace qv {

class User;

/**
 * @brief The signed-in agent's CRM settings as the dialogue chat page reads them: whether
 * the project has a CRM integration (then the page offers no mini-CRM card entries), whether
 * it is switched on, and whether asking clients for their contact data for the CRM is off.
 *
 * Read once from the stored user when the page's route is made, so every opener (the
 * dialogue list, a dialogue link) gives the page the same settings. Without a stored user
 * every setting is off.
 */
class DialogCrmSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the dialogue chat route")
    Q_PROPERTY(bool crmIntegrationExists READ crmIntegrationExists CONSTANT)
    Q_PROPERTY(bool crmIntegrationEnabled READ crmIntegrationEnabled CONSTANT)
    Q_PROPERTY(bool disableRequestContactsDataToCRM READ disableRequestContactsDataToCRM CONSTANT)

public:
    explicit DialogCrmSettings(const User *user, QObject *parent = nullptr);

    bool crmIntegrationExists() const { return m_exists; }
    bool crmIntegrationEnabled() const { return m_enabled; }
    bool disableRequestContactsDataToCRM() const { return m_requestsDisabled; }

private:
    bool m_exists = false;
    bool m_enabled = false;
    bool m_requestsDisabled = false;
};

} // namespace qv
