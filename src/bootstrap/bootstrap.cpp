#include "bootstrap/bootstrap.h"

#include "api/api_client.h"
#include "api/api_endpoints.h"
#include "api/api_tls.h"
#include "app/app_debug.h"
#include "app/app_deep_linking.h"
#include "app/app_internet_connection_checker.h"
#include "app/app_lifecycle.h"
#include "app/app_logs.h"
#include "app/app_version.h"
#include "app/app_window_manager.h"
#include "app/desktop_sleep_helper.h"
#include "app/notifications/freedesktop_notifications_manager.h"
#include "app/push_managers/app_push_manager.h"
#include "bloc/bloc/bloc.h"
#include "bloc/provider/app_context.h"
#include "bootstrap/qev_app.h"
#include "data_providers/api_data_providers/backend_client_ip_source.h"
#include "data_providers/store_data_providers/app_info_data_provider.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/local_storages/storage_checker.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "repositories/app_info_repository.h"
#include "repositories/repository_assembly.h"
#include "repositories/settings_repository.h"
#include "services/error_reporting/error_reporter.h"
#include "services/helpers/type_name.h"
#include "ui/notifications/unsaved_changes.h"
#include "ui/painting/styles_qml.h"
#include "ui/translation/app_translations.h"
#include "ui/translation/json_translator.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>

namespace qv {

Bootstrap::Bootstrap(QQmlApplicationEngine *engine)
    : Bootstrap(engine, Options())
{ }

Bootstrap::Bootstrap(QQmlApplicationEngine *engine, Options options)
    : m_engine(engine)
    , m_options(std::move(options))
{ }

Bootstrap::~Bootstrap()
{
    // The root's routes and controllers use the context's repositories.
    m_root.reset();
    m_context.reset();
}

RepositoryProviders *Bootstrap::repositories() const
{
    return m_context ? &m_context->repositories() : nullptr;
}

QString Bootstrap::errorReportsFolder(const QString &storageFolder)
{
    const QString base = storageFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        : storageFolder;
    return QDir(base).filePath(QStringLiteral("error_reports"));
}

QCoro::Task<> Bootstrap::run()
{
    co_await appDebug.ensureInitialized();
    co_await log.ensureInitialized();
    log.d("bootstrap", QStringLiteral("init"));
    // A trusted authority added through configuration (a debug proxy's, the local service's).
    ApiTls::addTrustedAuthoritiesFromEnvironment();
    co_await appLifecycle.ensureInitialized();
    // The desktop's sleep, wake-up and shutdown notices, and SIGTERM/SIGINT, reach the
    // handler that the current page installs.
    DesktopSleepService::instance().watchLogind();
    DesktopSleepService::instance().catchTerminationSignals();
    // Until a page installs its own, a termination request ends the program (also when the
    // start-up waits on the keyring or fails).
    // NOLINTNEXTLINE(bugprone-unused-raii): the helper installs its handler, which outlives it.
    DesktopSleepHelper {};
    std::optional<StoreSetAside> setAside;
    co_await StorageChecker::ensureInitialized(m_options.storageFolder, &setAside);
    m_storage = makeStorage();
    if (setAside)
        m_storage->rememberSetAside(*setAside);
    co_await m_storage->init();
    // The catalogue follows the views' engine; the app runner loads the stored language.
    if (m_engine) {
        // Qt 6.4 does not look for QML modules among the compiled-in resources by itself.
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        appTranslations.addEngine(m_engine);
        Styles::loadFonts();
    }
    co_await appVersion.ensureInitialized();
    ApiClient::setAppFullName(appVersion.fullName());
    appInternetChecker.setClientIpSource(std::make_shared<BackendClientIpSource>());
    co_await appInternetChecker.ensureInitialized();
    co_await appDeepLinking.ensureInitialized();

    AppInfoRepository appInfoRepository(std::make_shared<AppInfoDataProvider>(m_storage));
    const auto stored = appInfoRepository.getAppInfo();
    const auto running = appVersion.appInfo();
    if (running && (!stored || !(*stored == *running))) {
        log.d("bootstrap", QStringLiteral("set app version"));
        // Not waited for: a store still keeping its new key writes it later, and a failure
        // reaches the user through the store.
        appInfoRepository.setAppInfo(*running);
    }

    const Settings settings = storedSettings();
    co_await appWindowManager.ensureInitialized();
    appWindowManager.setupWindowSize(settings.applicationSettings());
    appPushManager.isPlatformCompliant();

    ErrorReportingOptions reporting;
    reporting.dsn = ApiEndpoints::current().sentry;
    reporting.tracesSampleRate = 1.0;
    reporting.release = appVersion.fullName();
    reporting.beforeSend = &ErrorReporter::defaultBeforeSend;
    reporting.pendingFolder = errorReportsFolder(m_options.storageFolder);
    // The controllers sit above the reporter, so the start-up connects their failures to it.
    BlocBase::setErrorObserver([](const BlocBase *bloc, const QString &context,
                                   const std::exception_ptr &error) {
        const QString where = (bloc ? typeName(typeid(*bloc)) + QStringLiteral(": ") : QString()) + context;
        appErrorReporter.captureException(error, where);
    });
    // Named first: g++ 12 destroys the temporaries of a co_await expression twice.
    std::function<QCoro::Task<>()> runner = [this]() { return appRunner(); };
    co_await appErrorReporter.init(std::move(reporting), std::move(runner));
}

QCoro::Task<QStringList> Bootstrap::saveBeforeExit()
{
    const auto storage = m_storage;
    if (!storage)
        co_return {};
    // The views are gone: nothing reacts any more to the store coming back.
    if (m_root) {
        storage->disconnect(m_root.get());
        m_root->watchStorage(nullptr);
    }
    const QStringList unsaved = co_await storage->saveBeforeExit();
    const QStringList changes = UnsavedChanges::describe(unsaved);
    if (changes.isEmpty())
        co_return unsaved;
    const QString body
        = formatNamed(QCoreApplication::translate(
                          "qv", "The keyring did not answer, so these changes were not saved: {changes}."),
            { { QStringLiteral("changes"), changes.join(QStringLiteral(", ")) } });
    log.e("bootstrap", QStringLiteral("saveBeforeExit"), LogError(body));
    co_await appNotify.showLastWords(
        QCoreApplication::translate("qv", "Some changes were not saved"), body, std::chrono::seconds(3));
    co_return unsaved;
}

std::shared_ptr<LocalStorage> Bootstrap::makeStorage() const
{
    if (!appDebug.localStorageEncryption())
        return std::make_shared<PreferencesLocalStorage>(m_options.storageFolder);
    const QString folder
        = m_options.storageFolder.isEmpty() ? applicationSupportFolder() : m_options.storageFolder;
    if (folder.isEmpty())
        return std::make_shared<EncryptedLocalStorage>(m_options.storageFolder);
    return std::make_shared<EncryptedLocalStorage>(folder,
        std::make_shared<DesktopKeyProtector>(EncryptedLocalStorage::keyFilePath(folder),
            QStringLiteral("Quorvanta Telvano"), m_options.keyTimeout));
}

Settings Bootstrap::storedSettings()
{
    SettingsRepository settingsRepository(std::make_shared<SettingsDataProvider>(m_storage));
    Settings settings = settingsRepository.getSettings();
    m_language = settings.applicationSettings().lang();
    return settings;
}

QCoro::Task<> Bootstrap::appRunner()
{
    appTranslations.setLanguage(m_language);
    m_context = std::make_unique<AppContext>(m_storage, getRepositoryProviders(m_storage));
    m_root = std::make_unique<QevApp>(m_context.get());
    if (m_engine && !m_options.rootUrl.isEmpty()) {
        m_engine->load(QUrl(m_options.rootUrl));
        const auto roots = m_engine->rootObjects();
        if (!roots.isEmpty()) {
            auto *window = qobject_cast<QQuickWindow *>(roots.first());
            appWindowManager.attachWindow(window);
            // A hidden or minimised main window makes the application hidden.
            appLifecycle.attachWindow(window);
        }
    }
    // A store that could not read its entries at start (the keyring was locked) brings the
    // user's language and window back once it can.
    QObject::connect(m_storage.get(), &LocalStorage::readableChanged, m_root.get(), [this] {
        if (!m_storage->isReadable())
            return;
        const Settings settings = storedSettings();
        appTranslations.setLanguage(m_language);
        appWindowManager.setupWindowSize(settings.applicationSettings());
    });
    m_root->watchStorage(m_storage.get());
    UnsavedChanges::instance().watch(m_storage.get());
    m_root->start();
    co_return;
}

} // namespace qv
