#include "support/fake_desktop_opener.h"

#include <QFile>

namespace qv::test {

FakeDesktopOpener::FakeDesktopOpener(Answer answer)
    : m_path(qgetenv("PATH"))
{
    if (!m_dir.isValid())
        return;
    const QString script = m_dir.filePath(QStringLiteral("xdg-open"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QByteArray log = m_dir.filePath(QStringLiteral("addresses")).toUtf8();
    QByteArray body = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n";
    switch (answer) {
    case Opens:
        body += "exit 0\n";
        break;
    case NoBrowser:
        body += "exit 3\n";
        break;
    case KeepsRunning:
        body += "exec sleep 30\n";
        break;
    }
    file.write(body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", m_dir.path().toUtf8() + ':' + m_path);
    m_valid = true;
}

FakeDesktopOpener::~FakeDesktopOpener()
{
    qputenv("PATH", m_path);
}

QStringList FakeDesktopOpener::addresses() const
{
    QFile file(m_dir.filePath(QStringLiteral("addresses")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace qv::test
