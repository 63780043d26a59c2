#pragma once

#include "app/app.h"
#include "models/debug_level.h"
#include "models/json.h"

#include <QHash>
#include <QString>

#include <optional>

namespace qv {

/**
 * @brief The debug level and the debug flags of the program (the global `appDebug`).
 *
 * Brought up first of all: the choice of the local store and the set-up of logging depend
 * on it. The flags come from the packaged "debug.env" when its QEV_DEBUG is "true";
 * the level afterwards follows the signed-in account through setDebugMode().
 */
class AppDebug : public App
{
    Q_OBJECT
    Q_PROPERTY(int debugLevel READ debugLevelCodeValue NOTIFY debugLevelChanged)
    Q_PROPERTY(bool debugEnabled READ isDebugEnabled NOTIFY debugLevelChanged)

public:
    static AppDebug &instance();

    /// The packaged debug file.
    static constexpr const char *defaultDebugFilePath = ":/assets/debug.env";

    bool localStorageEncryption() const { return m_localStorageEncryption; }
    bool objectIdentity() const { return m_objectIdentity; }
    bool sipLogs() const { return m_sipLogs; }
    const std::optional<QString> &debugProxy() const { return m_debugProxy; }

    DebugLevel debugLevel() const { return m_debugLevel; }
    bool isDebugEnabled() const { return m_debugLevel != DebugLevel::none; }

    /// Sets the level; an equal level changes, logs and notifies nothing.
    void setDebugMode(DebugLevel level);
    /// Applies the keys of the loaded debug file.
    void setDebugFromFile();

    /// "QEV_DEBUG", "LOCAL_STORAGE_ENCRYPTION", "SIP_LOGS", "DEBUG_PROXY" in this order.
    Json toJson() const;

    QCoro::Task<> dispose() override;

    /// The file initialization() reads (tests point it elsewhere).
    void setDebugFilePath(const QString &path) { m_debugFilePath = path; }
    const QString &debugFilePath() const { return m_debugFilePath; }

Q_SIGNALS:
    void debugLevelChanged(qv::DebugLevel level);

protected:
    QCoro::Task<bool> initialization() override;

private:
    AppDebug();
    int debugLevelCodeValue() const { return debugLevelCode(m_debugLevel); }
    bool fileValueIs(const char *key, const char *expected) const;

    bool m_localStorageEncryption = true;
    bool m_objectIdentity = true;
    bool m_sipLogs = false;
    std::optional<QString> m_debugProxy;
    DebugLevel m_debugLevel = DebugLevel::none;
    QString m_debugFilePath = QString::fromLatin1(defaultDebugFilePath);
    QHash<QString, QString> m_loaded;
};

/// The program's debug flags.
inline AppDebug &appDebug = AppDebug::instance();

} // namespace qv
