#pragma once

#include "bloc/messenger_dialog/messenger_dialog_chat_bloc.h"
#include "volubio/attachments/attachment_file_value.h"
#include "volubio/header/chat_header.h"
#include "volubio/templates/templates_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief The dialogue chat page's view of its controller: what the loaded state holds in the
 * forms the chat components read (chosen files, templates, CRM records, the dialogue's
 * request flags), and the page's actions that the controller takes as events (files added
 * or sent, paging back with its completion, an attachment tapped, the client sent to the
 * CRM).
 *
 * It keeps no state of its own beyond the running page-back request; everything else is
 * read from the controller's state when that changes.
 */
class DialogChatAdapter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The dialogue's chat controller.
    Q_PROPERTY(qv::MessengerDialogChatBloc *bloc READ bloc WRITE setBloc NOTIFY blocChanged)
    /// The service's integration name of the dialogue ("telegram", "chat" …).
    Q_PROPERTY(QString integrationName READ integrationName WRITE setIntegrationName NOTIFY blocChanged)
    Q_PROPERTY(bool attachmentsAllowed READ attachmentsAllowed NOTIFY blocChanged)
    Q_PROPERTY(QList<qv::AttachmentFileValue> files READ files NOTIFY stateChanged)
    Q_PROPERTY(bool fileSizeExceeded READ fileSizeExceeded NOTIFY stateChanged)
    Q_PROPERTY(qv::TemplateResponseValue templates READ templates NOTIFY stateChanged)
    Q_PROPERTY(QList<qv::CrmEntityItem> crmEntities READ crmEntities NOTIFY stateChanged)
    Q_PROPERTY(bool needIntroduce READ needIntroduce NOTIFY stateChanged)
    Q_PROPERTY(QString fio READ fio NOTIFY stateChanged)
    /// The client's mini-CRM card, when one was found (its id, -1 otherwise, and full name).
    Q_PROPERTY(int miniCrmClientId READ miniCrmClientId NOTIFY stateChanged)
    Q_PROPERTY(QString miniCrmClientName READ miniCrmClientName NOTIFY stateChanged)
    Q_PROPERTY(QString currentUserId READ currentUserId NOTIFY stateChanged)
    Q_PROPERTY(bool canLoadOlder READ canLoadOlder NOTIFY stateChanged)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY loadingOlderChanged)

public:
    explicit DialogChatAdapter(QObject *parent = nullptr);

    MessengerDialogChatBloc *bloc() const { return m_bloc; }
    void setBloc(MessengerDialogChatBloc *bloc);
    const QString &integrationName() const { return m_integrationName; }
    void setIntegrationName(const QString &name);

    /// Telegram, Viber, Messenger and the website chat take attachments; SMS does not.
    static bool allowsAttachments(const QString &integrationName);
    bool attachmentsAllowed() const { return allowsAttachments(m_integrationName); }
    QList<AttachmentFileValue> files() const;
    bool fileSizeExceeded() const;
    TemplateResponseValue templates() const;
    QList<CrmEntityItem> crmEntities() const;
    bool needIntroduce() const;
    QString fio() const;
    int miniCrmClientId() const;
    QString miniCrmClientName() const;
    QString currentUserId() const;
    bool canLoadOlder() const;
    bool loadingOlder() const { return m_loadingOlder; }

    /// Files from the file dialog or a drop, checked by the controller (`source`: the
    /// attach sheet's choice, -1 when the files come from a drop or the popup).
    Q_INVOKABLE void addFiles(const QList<qv::AttachmentFileValue> &files, int source = -1);
    /// Sends the chosen files.
    Q_INVOKABLE void sendFiles();
    /// Asks for the page of messages older than the oldest shown; one request at a time,
    /// and none once the dialogue's first message is shown.
    Q_INVOKABLE void loadOlder();
    /// A tap on the `index`-th tile of a message: cancels a running download, starts one,
    /// or opens the downloaded file. False when a file to open is gone (the page says so).
    Q_INVOKABLE bool tapMedia(const QString &messageId, int index);
    /// The file name of that tile (for the page's message when opening failed).
    Q_INVOKABLE QString mediaFileName(const QString &messageId, int index) const;
    /// Sends the client's data to the CRM (`userName` and `googleClientId`: what the
    /// dialogue list knows of the dialogue, empty when not known).
    Q_INVOKABLE void createEntityInCrm(const QString &userName, const QString &googleClientId);

Q_SIGNALS:
    void blocChanged();
    void stateChanged();
    void loadingOlderChanged();

private:
    const MessengerDialogState *loadedState() const;
    void setLoadingOlder(bool on);

    QPointer<MessengerDialogChatBloc> m_bloc;
    QMetaObject::Connection m_stateConnection;
    QString m_integrationName;
    bool m_loadingOlder = false;
    int m_olderRequest = 0;
};

} // namespace qv
