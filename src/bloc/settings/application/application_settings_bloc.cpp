/*
 * Keeps the page's application state in step with the stored settings. Each handler reads the
 * stored document, copies it with its own fields changed, waits for the store and then emits the
 * new state, so a state is shown after its values were stored. The language helpers all work from
 * languages(), whose order gives an index its meaning.
 */
#include "bloc/settings/application/application_settings_bloc.h"

#include "app/app_window_manager.h"
#include "models/settings/language.h"
#include "repositories/settings_repository.h"

#include <QCoreApplication>

namespace qv {

ApplicationSettingsState ApplicationSettingsState::fromSettings(const ApplicationSettings &settings)
{
    return { settings.alwaysOnTop(), settings.lang(), settings.appWidth(), settings.appHeight() };
}

// The repository is read while the base is being initialised, so it must not be null. It is held
// as a plain pointer and used by later events, so it must outlive this controller.
ApplicationSettingsBloc::ApplicationSettingsBloc(
    SettingsRepository *settings, std::function<void(bool)> applyAlwaysOnTop, QObject *parent)
    : BaseBloc(ApplicationSettingsState::fromSettings(settings->getSettings().applicationSettings()), parent)
    , m_settings(settings)
    , m_applyAlwaysOnTop(std::move(applyAlwaysOnTop))
{
    log.d(this, QStringLiteral("constructor"));
    // An empty std::function throws when called; this fallback makes the member callable before a
    // handler can use it.
    if (!m_applyAlwaysOnTop)
        m_applyAlwaysOnTop = [](bool value) { appWindowManager.setAlwaysOnTop(value); };
    on<ApplicationSettingsUpdateAlwaysOnTopEvent>(&ApplicationSettingsBloc::onAlwaysOnTop);
    on<ApplicationSettingsUpdateLangEvent>(&ApplicationSettingsBloc::onLang);
    on<ApplicationSettingsUpdateAppSizeEvent>(&ApplicationSettingsBloc::onAppSize);
}

QList<SettingsLanguage> ApplicationSettingsBloc::languages()
{
    QList<SettingsLanguage> list;
    for (const Language &language : supportedLanguages())
        list.append({ language.code, language.name });
    return list;
}

int ApplicationSettingsBloc::languageIndex(const QString &code) const
{
    const QList<SettingsLanguage> list = languages();
    for (int i = 0; i < list.size(); ++i) {
        // An exact, case-sensitive match: "EN" doesn't find "en".
        if (list.at(i).code == code)
            return i;
    }
    return -1;
}

QStringList ApplicationSettingsBloc::languageNames() const
{
    QStringList names;
    // The name serves as the source text in the "qv" context. It is looked up at every call, so
    // the result follows the translators installed then; a name without a translation comes back
    // unchanged.
    for (const SettingsLanguage &language : languages())
        names.append(QCoreApplication::translate("qv", language.name.toUtf8().constData()));
    return names;
}

void ApplicationSettingsBloc::setLangAt(int index)
{
    const QList<SettingsLanguage> list = languages();
    // Out-of-range indexes are dropped without an event, among them the -1 that languageIndex()
    // returns for an unknown code.
    if (index >= 0 && index < list.size())
        setLang(list.at(index).code);
}

QCoro::Task<> ApplicationSettingsBloc::onAlwaysOnTop(ApplicationSettingsUpdateAlwaysOnTopEvent event, Out out)
{
    log.d(this, QStringLiteral("_applicationSettingsUpdateAlwaysOnTopEvent"));
    try {
        // Nothing suspends between this read and the call to setSettings(), so the copy isn't
        // built from a document that went stale during a wait.
        const Settings stored = m_settings->getSettings();
        const Settings changed = stored.copyWith({ .applicationSettings
            = stored.applicationSettings().copyWith({ .alwaysOnTop = event.alwaysOnTop }) });
        co_await m_settings->setSettings(changed);
        // The emitter may have finished during the wait. The value is stored by then; the new
        // state and the window change are skipped.
        if (out.isDone())
            co_return;
        // Read after the wait, so changes to other fields emitted meanwhile are kept.
        ApplicationSettingsState next = state();
        next.alwaysOnTop = event.alwaysOnTop;
        out(next);
        // Comes last, so a failed store jumps to the handler below and leaves the window's flag
        // untouched.
        m_applyAlwaysOnTop(event.alwaysOnTop);
    } catch (...) {
        log.e(this, QStringLiteral("_applicationSettingsUpdateAlwaysOnTopEvent"),
            LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> ApplicationSettingsBloc::onLang(ApplicationSettingsUpdateLangEvent event, Out out)
{
    log.d(this, QStringLiteral("_applicationSettingsUpdateLangEvent"));
    try {
        const Settings stored = m_settings->getSettings();
        const Settings changed = stored.copyWith(
            { .applicationSettings = stored.applicationSettings().copyWith({ .lang = event.lang }) });
        co_await m_settings->setSettings(changed);
        // The language stays stored even when it is too late to emit it.
        if (out.isDone())
            co_return;
        ApplicationSettingsState next = state();
        next.lang = event.lang;
        out(next);
    } catch (...) {
        log.e(this, QStringLiteral("_applicationSettingsUpdateLangEvent"),
            LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> ApplicationSettingsBloc::onAppSize(ApplicationSettingsUpdateAppSizeEvent event, Out out)
{
    log.d(this, QStringLiteral("_applicationSettingsUpdateAppSizeEvent"));
    try {
        const Settings stored = m_settings->getSettings();
        // Both dimensions go into one copy, so a resize from 400 x 710 to 500 x 800 makes one
        // store and one state, with no mixed size in between.
        const Settings changed
            = stored.copyWith({ .applicationSettings = stored.applicationSettings().copyWith(
                                    { .appWidth = event.width, .appHeight = event.height }) });
        co_await m_settings->setSettings(changed);
        if (out.isDone())
            co_return;
        ApplicationSettingsState next = state();
        next.appWidth = event.width;
        next.appHeight = event.height;
        out(next);
    } catch (...) {
        // Also receives a failure raised after the suspension, since the awaited call is inside
        // the try block.
        log.e(this, QStringLiteral("_applicationSettingsUpdateAppSizeEvent"),
            LogError::withStack(std::current_exception()));
    }
}

} // namespace qv
