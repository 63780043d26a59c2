#include "bloc/sms_messenger_dialog_chat/sms_messenger_dialog_chat_state.h"

namespace qv {

SMSMessengerDialogChatState SMSMessengerDialogChatState::enabled(bool isEnabled)
{
    SMSMessengerDialogChatState s;
    s.status = Status::enabled;
    s.isEnabled = isEnabled;
    return s;
}

SMSMessengerDialogChatState SMSMessengerDialogChatState::failed(QString text, bool supportLink)
{
    SMSMessengerDialogChatState s;
    s.status = Status::error;
    s.error = std::move(text);
    s.errorShowsSupportLink = supportLink;
    return s;
}

SMSMessengerDialogChatState SMSMessengerDialogChatState::noVeskId(qint64 projectId)
{
    SMSMessengerDialogChatState s;
    s.status = Status::noVeskId;
    s.projectId = projectId;
    return s;
}

QList<SmsNumberItem> SMSMessengerDialogChatState::usableNumberItems() const
{
    QList<SmsNumberItem> items;
    for (const SMSMessengerNumber &number : usableNumbers)
        items.append(SmsNumberItem { number });
    return items;
}

} // namespace qv
