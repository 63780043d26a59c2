// The dialogue chat's picked files, manual downloads and their cancelling, the mobile-download
// setting and the reply templates.

#include "bloc/messenger_dialog/messenger_dialog_chat_bloc.h"

#include "models/messenger/attachment_rules.h"
#include "repositories/media_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/settings_repository.h"

#include <QCoreApplication>

namespace qv {

namespace { } // namespace

// Turns the request away while the medium's id is still listed in m_cancellingMediaIds, so a
// download cannot start between a cancel request and the end of that cancel.
QCoro::Task<> MessengerDialogChatBloc::onDownloadFile(MessengerDialogDownloadFileEvent event, Out)
{
    log.d(this, QStringLiteral("_onMessengerDialogChatOnTapMediaEvent. Download media ") + event.media.id());
    if (m_cancellingMediaIds.contains(event.media.id()) || !m_r.media)
        co_return;
    m_r.media->startManualDownload(m_id, event.media);
}

QCoro::Task<> MessengerDialogChatBloc::onCancelDownload(MessengerDialogCancelDownloadEvent event, Out)
{
    log.d(this,
        QStringLiteral("_onMessengerDialogChatOnTapMediaEvent. Cancel download media ") + event.media.id());
    if (m_cancellingMediaIds.contains(event.media.id()) || !m_r.media)
        co_return;
    // The id is listed before the cancel starts: a second cancel or a new download of the same
    // medium that arrives meanwhile then stops at the check here or in onDownloadFile().
    m_cancellingMediaIds.append(event.media.id());
    QPointer<MessengerDialogChatBloc> self(this);
    const QString mediaId = event.media.id();
    // The lambda takes what it needs as parameters, not as captures. A coroutine keeps its
    // parameters in its own frame, while captures stay in the closure, which is gone once this
    // handler returns with the cancel still running. The QPointer covers the page being destroyed
    // before the cancel ends.
    auto cancel = [](QPointer<MessengerDialogChatBloc> self, QCoro::Task<> cancelling,
                      QString mediaId) -> QCoro::Task<> {
        co_await std::move(cancelling);
        // A failed cancel leaves the id listed: no download of it starts until the page opens anew.
        if (self)
            self->m_cancellingMediaIds.removeAll(mediaId);
    };
    runDetached(cancel(self, m_r.media->cancelDownload(m_id, event.media), mediaId),
        QStringLiteral("cancelDownload"));
}

QCoro::Task<> MessengerDialogChatBloc::onFilesAdded(MessengerDialogFilesAddedEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogFilesAddedEvent"));
    if (!state().isLoaded())
        co_return;
    // The checks look at names and sizes only: a file far above every limit is refused
    // before anything reads it.
    const AttachmentCheck checked = AttachmentRules::check(state().files, event.files, m_integration);
    for (const QString &alert : checked.alerts)
        Q_EMIT snackBar(alert, MessengerDialogState::SnackBarType::alert);
    MessengerDialogState next = state();
    // The size is kept because next.files is replaced as a whole below. If 2 files were held and
    // the checked list has 5, the popup opens; if every new file was refused and the list still
    // has 2, it does not.
    const qsizetype before = next.files.size();
    next.files = checked.files;
    next.isFileSizeExceeded = checked.fileSizeExceeded;
    // The batch's own source; none for drops and additions from the popup.
    next.attachmentsType = event.attachmentsType;
    const bool changed = next.files.size() != before;
    // Passed without std::move because next.files is read again on the following line.
    out(next);
    if (changed && !next.files.isEmpty())
        Q_EMIT showMediaPopup();
}

QCoro::Task<> MessengerDialogChatBloc::onMediaPopupClosed(MessengerDialogMediaPopupClosedEvent, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogMediaPopupClosedEvent"));
    if (!state().isLoaded())
        co_return;
    MessengerDialogState next = state();
    // The files and their source are dropped in one state, so the next batch starts from an empty
    // list.
    next.files.clear();
    next.attachmentsType.reset();
    out(std::move(next));
}

QCoro::Task<> MessengerDialogChatBloc::onFileRemoved(MessengerDialogFileRemovedEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogFileRemovedEvent"));
    // The index is tested against the list as it is now. With 3 files held, 0 to 2 are accepted,
    // while -1 and 3 are ignored.
    if (!state().isLoaded() || event.index < 0 || event.index >= state().files.size())
        co_return;
    MessengerDialogState next = state();
    next.files.removeAt(event.index);
    out(std::move(next));
}

QCoro::Task<> MessengerDialogChatBloc::onEnableCellularDownload(
    MessengerDialogEnableCellularDownloadEvent, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogEnableCellularDownloadEvent"));
    if (!m_r.settings)
        co_return;
    QPointer<MessengerDialogChatBloc> self(this);
    // An exception in either saving step leaves this empty, and value_or(false) below then takes
    // the same branch as an answer of false.
    std::optional<bool> saved;
    try {
        const Settings current = m_r.settings->getSettings();
        Settings::Changes changes;
        changes.mediaSettings = current.mediaSettings().copyWith(true);
        const Settings updated = current.copyWith(changes);
        co_await m_r.settings->setSettings(updated);
        // The page may have closed during the first wait, and m_r belongs to it, so this is tested
        // before the second call reaches for m_r.
        if (!self || out.isDone())
            co_return;
        saved = co_await m_r.settings->saveSettingsToCloud();
    } catch (...) {
        if (self)
            log.e(this, QStringLiteral("_onMessengerDialogEnableCellularDownloadEvent"),
                LogError::withStack(std::current_exception()));
    }
    if (!self || out.isDone())
        co_return;
    if (saved.value_or(false))
        Q_EMIT snackBar(
            tr("Download over mobile networks is enabled"), MessengerDialogState::SnackBarType::info);
    else
        Q_EMIT snackBar(tr("Oops! Something went wrong while saving the settings"),
            MessengerDialogState::SnackBarType::alert);
}

QCoro::Task<> MessengerDialogChatBloc::onLoadTemplates(MessengerDialogLoadTemplatesEvent, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogLoadTemplatesEvent"));
    if (!state().isLoaded())
        co_return;
    MessengerDialogState loading = state();
    // The flag goes out before the request and has to be cleared on both ways out of it, success
    // and failure; otherwise the state would stay marked as loading.
    loading.isLoadingTemplates = true;
    out(std::move(loading));
    QPointer<MessengerDialogChatBloc> self(this);
    try {
        const DialogTemplateResponse templates = co_await m_r.messenger->getTemplates(m_user.id());
        if (!self || out.isDone() || !state().isLoaded())
            co_return;
        // The state is read anew after the wait. Building on the one published before the request
        // would undo messages or files that changed while it ran.
        MessengerDialogState next = state();
        next.templates = templates;
        next.isLoadingTemplates = false;
        out(std::move(next));
    } catch (...) {
        if (!self || out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onMessengerDialogLoadTemplatesEvent"),
            LogError::withStack(std::current_exception()));
        if (state().isLoaded()) {
            MessengerDialogState next = state();
            next.isLoadingTemplates = false;
            out(std::move(next));
        }
        Q_EMIT snackBar(tr("Failed to load templates"), MessengerDialogState::SnackBarType::alert);
    }
}

QCoro::Task<> MessengerDialogChatBloc::onUseTemplates(MessengerDialogUseTemplatesEvent event, Out out)
{
    log.d(this, QStringLiteral("_onMessengerDialogUseTemplatesEvent"));
    if (!state().isLoaded())
        co_return;
    MessengerDialogState next = state();
    next.isUsingTemplates = event.isUsingTemplates;
    out(std::move(next));
    // Added after the new state is out, so the load finds isUsingTemplates already changed.
    add(MessengerDialogLoadEvent {});
}

} // namespace qv
