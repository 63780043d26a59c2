/*
 * Keeps the program's debug level and flags and fills them from an env-style text file at
 * start-up. Start-up parses the file into a temporary map, applies its values only when QEV_DEBUG
 * is "true", then empties the map. Level changes go through one setter, which tells listeners, and
 * disposal returns the level to the stage's initial one.
 */
#include "app/app_debug.h"

#include "app/app_config.h"
#include "app/app_logs.h"
#include "services/helpers/env_file_parser.h"

#include <QFile>

namespace qv {

namespace {

// The stage throws when it is read before being set, so its absence is checked first and counts as
// no debugging.
DebugLevel stageInitialLevel()
{
    return appConfig.hasStage() ? appConfig.stage().initialDebugLevel() : DebugLevel::none;
}

} // namespace

AppDebug &AppDebug::instance()
{
    static auto *debug = new AppDebug;
    return *debug;
}

AppDebug::AppDebug() = default;

void AppDebug::setDebugMode(DebugLevel level)
{
    if (level == m_debugLevel)
        return;
    log.d(this, QStringLiteral("setDebugMode: ") + toLogText(level));
    m_debugLevel = level;
    // The new level is stored before the signal, so a slot that reads debugLevel() gets it.
    Q_EMIT debugLevelChanged(level);
}

// A missing key matches nothing, so the result is false whether "true" or "false" is expected.
bool AppDebug::fileValueIs(const char *key, const char *expected) const
{
    const auto it = m_loaded.constFind(QString::fromLatin1(key));
    return it != m_loaded.constEnd() && it->compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

void AppDebug::setDebugFromFile()
{
    setDebugMode(DebugLevel::admin);
    if (fileValueIs("LOCAL_STORAGE_ENCRYPTION", "false"))
        m_localStorageEncryption = false;
    m_objectIdentity = fileValueIs("OBJECT_IDENTITY", "true");
    m_sipLogs = fileValueIs("SIP_LOGS", "true");
    const auto proxy = m_loaded.constFind(QStringLiteral("DEBUG_PROXY"));
    if (proxy == m_loaded.constEnd())
        m_debugProxy.reset();
    else
        m_debugProxy = proxy->toLower();
}

QCoro::Task<bool> AppDebug::initialization()
{
    log.d(this, QStringLiteral("initialization"));
    m_loaded.clear();
    QFile file(m_debugFilePath);
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    // A file that cannot be opened leaves the text empty and is treated like a blank one; neither
    // fails start-up.
    if (text.trimmed().isEmpty()) {
        log.d(this, QStringLiteral("initialization: no debug config"));
    } else {
        m_loaded = EnvFileParser::parse(text);
        if (fileValueIs("QEV_DEBUG", "true"))
            setDebugFromFile();
    }
    // The file's values are not kept.
    m_loaded.clear();
    co_return true;
}

Json AppDebug::toJson() const
{
    Json json = Json::object();
    json["QEV_DEBUG"] = isDebugEnabled();
    json["LOCAL_STORAGE_ENCRYPTION"] = m_localStorageEncryption;
    json["SIP_LOGS"] = m_sipLogs;
    json["DEBUG_PROXY"] = m_debugProxy ? Json(toStdString(*m_debugProxy)) : Json(nullptr);
    return json;
}

QCoro::Task<> AppDebug::dispose()
{
    log.d(this, QStringLiteral("dispose"));
    setDebugMode(stageInitialLevel());
    m_localStorageEncryption = true;
    m_sipLogs = false;
    m_debugProxy.reset();
    co_await App::dispose();
}

} // namespace qv
