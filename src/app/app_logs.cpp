#include "app/app_logs.h"

#include <QRegularExpression>
#include <QtGlobal>
#include <cstdio>
#include <execinfo.h>

namespace qv {

LogError::LogError(const std::exception &error)
    : text(QString::fromUtf8(error.what()))
{ }

QString currentStackTrace()
{
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    char **symbols = ::backtrace_symbols(frames, count);
    QString out;
    for (int n = 1; symbols && n < count; ++n)
        out += QString::fromLocal8Bit(symbols[n]) + u'\n';
    std::free(symbols);
    return out;
}

struct AppLogs::Private
{
    bool passAll = true;
    QString folderPath;
};

AppLogs &AppLogs::instance()
{
    static auto *logs = new AppLogs;
    return *logs;
}

AppLogs::AppLogs()
    : d_ptr(new Private)
{ }

AppLogs::~AppLogs()
{
    delete d_ptr;
}

QString AppLogs::formatMessage(const LogWho &who, const QString &message)
{
    if (who.isText())
        return who.name() + u':' + message;
    return who.name() + u'@' + QString::number(qHash(who.identity())) + u':' + message;
}

QString AppLogs::maskSecrets(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(
            R"re(("?(?:password|apitoken|auth-key|apikey|Authorization)"?\s*[:=]\s*)("[^"]*"|[^\s,&}]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    QString masked = text;
    masked.replace(pattern, QStringLiteral("\\1\"***\""));
    return masked;
}

void AppLogs::write(int level, const LogWho &who, const QString &message, const LogError &error)
{
    if (!d_ptr->passAll)
        return;
    static const char *labels[] = { "[D]", "[I]", "[W]", "[E]" };
    QString line = QString::fromLatin1(labels[level]) + u' ' + maskSecrets(formatMessage(who, message));
    if (!error.isEmpty())
        line += QStringLiteral("  ERROR: ") + maskSecrets(error.text);
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
}

void AppLogs::d(const LogWho &who, const QString &message, const LogError &error)
{
    write(0, who, message, error);
}

void AppLogs::i(const LogWho &who, const QString &message)
{
    write(1, who, message, {});
}

void AppLogs::w(const LogWho &who, const QString &message, const LogError &error)
{
    write(2, who, message, error);
}

void AppLogs::e(const LogWho &who, const QString &message, const LogError &error)
{
    write(3, who, message, error);
}

QCoro::Task<bool> AppLogs::initialization()
{
    co_return true;
}

QCoro::Task<> AppLogs::enableDebugLogging()
{
    d_ptr->passAll = true;
    co_return;
}

QCoro::Task<> AppLogs::deleteLogs()
{
    co_return;
}

QCoro::Task<> AppLogs::deleteLogsIfExists()
{
    co_return;
}

QCoro::Task<> AppLogs::shareLogs()
{
    co_return;
}

QString AppLogs::logFolderPath() const
{
    return d_ptr->folderPath;
}

void AppLogs::flush()
{
    std::fflush(stdout);
}

QCoro::Task<> AppLogs::dispose()
{
    co_await App::dispose();
}

} // namespace qv
