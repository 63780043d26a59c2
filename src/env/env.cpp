/*
 * Turns the build's scrambled configuration bytes into text on demand. The accessors, generated by
 * a macro, pass their own name as the key to one shared lookup. That lookup answers from a cache
 * or else scans the build's table, unscrambles the match and stores it. A mutex covers both steps,
 * so threads asking at once take turns.
 */
#include "env/env.h"

#include "env/env_data.h"

#include <QByteArray>
#include <QHash>
#include <cstring>
#include <mutex>

namespace qv {

namespace {

QString unscramble(const env_data::ScrambledValue &value)
{
    QByteArray bytes;
    bytes.reserve(int(value.bytes.size()));
    for (std::size_t n = 0; n < value.bytes.size(); ++n) {
        // XOR undoes itself, so this must be the very mask the bytes were stored with; changing a
        // constant here alone garbles the text. Byte 1 of the value with index 2 gets 90 + 31 + 14
        // = 135 (0x87).
        const auto mask = std::uint8_t((0x5A + n * 31 + std::size_t(value.index) * 7) & 0xFF);
        bytes.append(char(value.bytes[n] ^ mask));
    }
    return QString::fromUtf8(bytes);
}

const QString &assembled(const char *key)
{
    static std::mutex mutex;
    static QHash<QByteArray, QString> cache;
    static const QString empty;
    std::lock_guard lock(mutex);
    const QByteArray name(key);
    if (auto it = cache.constFind(name); it != cache.constEnd())
        return *it;
    for (const auto &value : env_data::values()) {
        if (std::strcmp(value.key, key) == 0)
            return *cache.insert(name, unscramble(value));
    }
    // A miss is not cached, so an unknown key scans the whole table at each call.
    return empty;
}

} // namespace

// The accessor's name becomes the key through #name, so it must match the configuration key letter
// for letter, case included; otherwise the accessor returns an empty text.
#define QV_ENV_VALUE(name)                                                                                   \
    const QString &Env::name()                                                                               \
    {                                                                                                        \
        return assembled(#name);                                                                             \
    }

QV_ENV_VALUE(qevBackendApi)
QV_ENV_VALUE(api)
QV_ENV_VALUE(apiV3)
QV_ENV_VALUE(reportsApi)
QV_ENV_VALUE(analyticsApi)
QV_ENV_VALUE(reports)
QV_ENV_VALUE(platformIntegration)
QV_ENV_VALUE(miniCRM)
QV_ENV_VALUE(vesk)
QV_ENV_VALUE(veskStorage)
QV_ENV_VALUE(media)
QV_ENV_VALUE(wss)
QV_ENV_VALUE(wssMessageChat)
QV_ENV_VALUE(wssMessageNotify)
QV_ENV_VALUE(powerDialer)
QV_ENV_VALUE(sipRealm)
QV_ENV_VALUE(appQuorvanta)
QV_ENV_VALUE(sentryWindows)
QV_ENV_VALUE(downloadNewVersionUrl)
QV_ENV_VALUE(support)
QV_ENV_VALUE(forgotPassword)
QV_ENV_VALUE(termsOfUse)
QV_ENV_VALUE(privacyPolicy)
QV_ENV_VALUE(email)
QV_ENV_VALUE(messengerIntegration)
QV_ENV_VALUE(viberIntegration)
QV_ENV_VALUE(telegramIntegration)
QV_ENV_VALUE(googleClientId)
QV_ENV_VALUE(googleOauthAuthorize)
QV_ENV_VALUE(stunServers)

#undef QV_ENV_VALUE

QString Env::value(const char *key)
{
    return assembled(key);
}

} // namespace qv
