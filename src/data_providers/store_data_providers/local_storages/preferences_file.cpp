#include "data_providers/store_data_providers/local_storages/preferences_file.h"

#include "data_providers/store_data_providers/local_storages/store_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

QString applicationSupportFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return folder;
}

PreferencesFile::PreferencesFile(QString path)
    : m_path(std::move(path))
{ }

void PreferencesFile::requireOpen() const
{
    if (!m_open)
        throw StoreError(QStringLiteral("the preferences file is not open"));
}

void PreferencesFile::open()
{
    read();
    m_open = true;
}

void PreferencesFile::reload()
{
    requireOpen();
    read();
}

void PreferencesFile::read()
{
    const QByteArray text = readText();
    if (text.trimmed().isEmpty()) {
        m_entries = Json::object();
        return;
    }
    Json parsed;
    try {
        parsed = parseJsonText(text.constData(), text.constData() + text.size());
    } catch (const Json::parse_error &error) {
        throw StoreFormatError(
            QStringLiteral("%1 is not JSON: %2").arg(m_path, QString::fromUtf8(error.what())));
    }
    m_entries = parsed.is_object() ? std::move(parsed) : Json::object();
}

QByteArray PreferencesFile::readText() const
{
    const QByteArray path = QFile::encodeName(m_path);
    // Non-blocking, so that a FIFO in the file's place cannot hold the start-up.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            return {};
        throw StoreUnreadableError(
            QStringLiteral("cannot read %1: %2").arg(m_path, QString::fromLocal8Bit(strerror(err))));
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw StoreUnreadableError(QStringLiteral("cannot read %1: not a plain file").arg(m_path));
    }
    QByteArray text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw StoreUnreadableError(
                QStringLiteral("cannot read %1: %2").arg(m_path, QString::fromLocal8Bit(strerror(err))));
        }
        if (n == 0)
            break;
        text.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return text;
}

std::optional<QString> PreferencesFile::value(const QString &name) const
{
    requireOpen();
    const auto it = m_entries.find(toStdString(name));
    if (it == m_entries.end() || !it->is_string())
        return std::nullopt;
    return toQString(it->get<std::string>());
}

QStringList PreferencesFile::names() const
{
    QStringList out;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        out << toQString(it.key());
    return out;
}

void PreferencesFile::setValue(const QString &name, const QString &value)
{
    requireOpen();
    Json next = m_entries;
    next[toStdString(name)] = toStdString(value);
    write(next);
    m_entries = std::move(next);
}

void PreferencesFile::remove(const QString &name)
{
    requireOpen();
    const std::string key = toStdString(name);
    if (!m_entries.contains(key))
        return;
    Json next = m_entries;
    next.erase(key);
    write(next);
    m_entries = std::move(next);
}

void PreferencesFile::clear()
{
    requireOpen();
    write(Json::object());
    m_entries = Json::object();
}

void PreferencesFile::write(const Json &entries) const
{
    // Write a private temporary file beside the target, make sure it reached the disk (a
    // full disk can show only there), and rename it over the target, so a crash mid-write
    // never leaves a half-written preferences file.
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        throw StoreWriteError(QStringLiteral("cannot create the folder of %1").arg(m_path));
    const QByteArray text = QByteArray::fromStdString(entries.dump());
    const QByteArray target = QFile::encodeName(m_path);
    const QByteArray temp = target + ".tmp";
    const auto failed = [this](const QString &what, int err) {
        return StoreWriteError(
            QStringLiteral("cannot %1 %2: %3").arg(what, m_path, QString::fromLocal8Bit(strerror(err))));
    };
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw failed(QStringLiteral("write"), errno);
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temp.constData());
            throw failed(QStringLiteral("write"), err);
        }
        done += n;
    }
    ::fchmod(fd, 0600);
    if (::fdatasync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.constData());
        throw failed(QStringLiteral("write"), err);
    }
    if (::close(fd) != 0 || ::rename(temp.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        throw failed(QStringLiteral("replace"), err);
    }
}

} // namespace qv
