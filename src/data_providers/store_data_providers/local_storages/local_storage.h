#pragma once

#include "models/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace qv {

class PreferencesFile;

/**
 * @brief The program's key-value store of JSON objects, kept in the preferences file.
 *
 * init() opens it once (a second call fails). get() answers synchronously from memory;
 * set() and remove() change the in-memory entries before their task first suspends, so a
 * get() right after them already sees the change, and they complete when the file is
 * written. No operation throws: every failure is logged at error level with the
 * operation's name, get() then answers none and the entry stays as it was.
 */
class LocalStorage
{
public:
    virtual ~LocalStorage();

    virtual QCoro::Task<> init() = 0;
    virtual QCoro::Task<> reload() = 0;
    /// The stored JSON object, or none when absent or unreadable.
    virtual std::optional<Json> get(const QString &key) = 0;
    virtual QCoro::Task<> set(QString key, Json value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

protected:
    /// The open preferences file; throws StoreError while the store is not open.
    static PreferencesFile &openFile(const std::unique_ptr<PreferencesFile> &file);
    /// A stored entry's text read as the JSON object it must be; throws on anything else.
    static Json parseEntry(const QString &text);
};

} // namespace qv
