#include "bloc/messenger/messenger_state.h"

namespace qv {

MessengerState MessengerState::loaded(
    int dialogsWithoutManager, QList<MessengerDialog> dialogs, bool isDataLoading)
{
    MessengerState s;
    s.status = Status::loaded;
    s.dialogsWithoutManager = dialogsWithoutManager;
    s.openedDialogs = std::move(dialogs);
    s.isDataLoading = isDataLoading;
    return s;
}

MessengerState MessengerState::error(QString message)
{
    MessengerState s;
    s.status = Status::error;
    s.message = std::move(message);
    return s;
}

MessengerState MessengerState::noVeskId(qint64 projectId)
{
    MessengerState s;
    s.status = Status::noVeskId;
    s.projectId = projectId;
    return s;
}

MessengerState MessengerState::copyWith(std::optional<int> dialogsWithoutManager,
    std::optional<QList<MessengerDialog>> dialogs, std::optional<bool> isDataLoading) const
{
    return loaded(dialogsWithoutManager.value_or(this->dialogsWithoutManager),
        dialogs ? *dialogs : openedDialogs, isDataLoading.value_or(this->isDataLoading));
}

QList<MessengerDialogItem> MessengerState::dialogs() const
{
    QList<MessengerDialogItem> items;
    items.reserve(openedDialogs.size());
    for (const MessengerDialog &dialog : openedDialogs)
        items.append(MessengerDialogItem { dialog });
    return items;
}

} // namespace qv
