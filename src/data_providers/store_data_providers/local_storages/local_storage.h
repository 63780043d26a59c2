#pragma once

#include "models/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qv {

class PreferencesFile;

/**
 * @brief A preferences file the store could not use, kept beside it under another name
 * instead of being deleted (a file of another user's, one that is no JSON, one sealed under
 * a key this computer does not have): the agent is told at the sign-in page, and can bring
 * it back.
 */
struct StoreSetAside
{
    enum class Reason {
        unreadable, ///< the file could not be read (no access, not a plain file, an I/O error)
        notJson, ///< the file is no JSON
        otherKey, ///< made on another computer, or its key is gone: its entries cannot be opened
    };
    Reason reason = Reason::unreadable;
    /// Where the file is kept now; empty when it could not be kept.
    QString keptAs;
    /// Where the key file that the kept file's entries need is kept now, beside it (owner-only);
    /// empty when there was none (the key is in the keyring, or there never was one).
    QString keyKeptAs;
    /// What was found, for the log.
    QString detail;

    /// The name beside `path` a file set aside now takes.
    static QString asideName(const QString &path);
    /// The name beside `otherPath` that goes with `keptAs`, the name `path` was set aside
    /// under: the same ending, so the two are seen to belong together.
    static QString pairedName(const QString &path, const QString &keptAs, const QString &otherPath);
    /// Says what was found, and how to bring the kept file back, on the console and in the
    /// log, whatever the debug level.
    void report() const;
};

/**
 * @brief The program's key-value store of JSON objects, kept in the preferences file.
 *
 * init() opens it once (a second call fails). get() answers synchronously from memory and
 * never throws: a failure is logged at error level and read as none. set() and remove()
 * change what get() answers before their task first suspends, and complete when the change
 * is in the file. A change that cannot be written fails with StoreWriteError: it is logged,
 * writeFailed() is emitted, and neither the file nor what get() answers changes.
 *
 * The encrypted form may have to hold a change in memory (its new key is not kept yet, or
 * its key exists but cannot be read now): the change then fails with StoreChangeHeld, stays
 * in force for every reader, is named by unsavedKeys() (unsavedChanged() tells when that
 * list changes) and is written as soon as the keyring answers. saveBeforeExit() tries once
 * more and answers what stays unsaved. A task that completes normally always means the
 * change is in the file.
 *
 * The encrypted form may be open without being able to read its entries (its key exists
 * but cannot be read now): isReadable() is then false, get() answers only what was set
 * since, and nothing of the file is cleared; readableChanged() tells when that ends.
 */
class LocalStorage : public QObject
{
    Q_OBJECT

public:
    ~LocalStorage() override;

    virtual QCoro::Task<> init() = 0;
    virtual QCoro::Task<> reload() = 0;
    /// The stored JSON object, or none when absent or unreadable.
    virtual std::optional<Json> get(const QString &key) = 0;
    virtual QCoro::Task<> set(QString key, Json value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    /// Whether the stored entries can be read now.
    virtual bool isReadable() const { return true; }
    /// Tries again to reach what the stored entries need (the encrypted store's key: read
    /// it, or keep a new one); `userAsked`: the user asked for it, so the keyring may show
    /// its own prompt.
    virtual QCoro::Task<> retryReading(bool userAsked);
    /// Completes when every change made so far has been written, has failed, or is held
    /// with its writer answered.
    virtual QCoro::Task<> settled();
    /// The keys whose latest changes are held in memory, not in the file (oldest first).
    virtual QStringList unsavedKeys() const { return {}; }
    /// For the program's end: tries once more to write what is held (without a keyring
    /// prompt) and answers the keys that stay unsaved. Bounded by the keyring's time-outs.
    virtual QCoro::Task<QStringList> saveBeforeExit();

    /// The reason of the last change that could not be written (empty: none failed).
    const QString &lastWriteFailure() const { return m_lastWriteFailure; }

    /// The file this run found unusable and set aside, once the store or the start-up's
    /// check did so (what signed the agent out).
    const std::optional<StoreSetAside> &setAside() const { return m_setAside; }
    void rememberSetAside(StoreSetAside found) { m_setAside = std::move(found); }

Q_SIGNALS:
    /// A change could not be written; `reason` says why (for the log, not for the user).
    void writeFailed(const QString &reason);
    /// isReadable() changed.
    void readableChanged();
    /// unsavedKeys() changed.
    void unsavedChanged();

protected:
    /// The open preferences file; throws StoreError while the store is not open.
    static PreferencesFile &openFile(const std::unique_ptr<PreferencesFile> &file);
    /// A stored entry's text read as the JSON object it must be; throws on anything else.
    static Json parseEntry(const QString &text);
    /// Logs the failed operation `operation` and emits writeFailed().
    void reportWriteFailure(const QString &operation, const std::exception &error);

private:
    QString m_lastWriteFailure;
    std::optional<StoreSetAside> m_setAside;
};

} // namespace qv
