#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QQmlApplicationEngine;

namespace qv {

class LocalStorage;
class QevApp;
class AppContext;
class Settings;
class RepositoryProviders;

/**
 * @brief The start-up sequence: the app-wide services come up in a fixed order, the store
 * is opened, the translations are loaded, the build information and the settings are brought up to date, the
 * window is sized, the error-reporting client starts, and the app runner builds the repositories and loads
 * the root view into `engine`.
 *
 * Each step is awaited before the next; an error thrown by a step ends the sequence there.
 * Only the reading of the store's key may wait on the keyring (up to its time-out); the
 * keeping of a new key and every write to the store go on after the window is shown.
 */
class Bootstrap
{
public:
    struct Options
    {
        /// The application-support folder of the store (empty: the user's default one).
        QString storageFolder;
        /// The root view to load; empty loads nothing (tests).
        QString rootUrl = QStringLiteral("qrc:/qt/qml/Telvano/Main.qml");
        /// How long one request to the keyring holding the store's key may take.
        std::chrono::milliseconds keyTimeout { 10000 };
    };

    explicit Bootstrap(QQmlApplicationEngine *engine);
    Bootstrap(QQmlApplicationEngine *engine, Options options);
    ~Bootstrap();

    QCoro::Task<> run();
    /**
     * The program's last step, once its event loop has ended (every way of quitting ends
     * there): tries once more to write what the store holds because the keyring kept it
     * waiting, and tells the agent what stays unsaved (a desktop notification and the log).
     * Answers the store's keys that stay unsaved. Bounded by the keyring's time-outs.
     */
    QCoro::Task<QStringList> saveBeforeExit();

    std::shared_ptr<LocalStorage> storage() const { return m_storage; }
    /// The composition root, made by the app runner.
    AppContext *context() const { return m_context.get(); }
    RepositoryProviders *repositories() const;
    /// The root object, made by the app runner.
    QevApp *root() const { return m_root.get(); }

    /// Where reports of a crash wait for the next start.
    static QString errorReportsFolder(const QString &storageFolder);

private:
    QCoro::Task<> appRunner();
    std::shared_ptr<LocalStorage> makeStorage() const;
    /// The stored settings (defaults when none); keeps their language for the app runner.
    Settings storedSettings();

    QQmlApplicationEngine *m_engine;
    Options m_options;
    std::shared_ptr<LocalStorage> m_storage;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<QevApp> m_root;
    QString m_language;
};

} // namespace qv
