/*
 * Tries the given paths in turn and takes at most 4096 bytes of the first file that opens, so an
 * empty first file still keeps the later ones from being read.
 */
#include "data_providers/store_data_providers/local_storages/device_id.h"

#include "data_providers/store_data_providers/local_storages/store_error.h"

#include <QFile>

namespace qv {

QString readMachineId(const QStringList &paths)
{
    for (const QString &path : paths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.read(4096)).trimmed();
    }
    throw StoreError(QStringLiteral("no machine identifier could be read"));
}

} // namespace qv
