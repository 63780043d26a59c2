/*
 * Keeps JSON values in a preferences file whose entry names and contents are encrypted, with the
 * key itself guarded by a KeyProtector. init() reads the key, the IV and a check entry, and ends
 * open, unreadable (the key cannot be had now) or settingUp (a new key is being kept). In the last
 * two states changes are held in m_pending, where get() finds them first, and are written by
 * flushPending() once the store is open. A timer and the protector's news start new tries.
 * Coroutines here guard themselves with a QPointer, as the store may be deleted while they wait.
 */
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

#include <utility>

namespace qv {

QString EncryptedLocalStorage::keyFilePath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("shared_preferences.key"));
}

EncryptedLocalStorage::EncryptedLocalStorage(
    QString folder, std::shared_ptr<KeyProtector> protector, DeviceIdSource deviceIdSource)
    : m_folder(std::move(folder))
    , m_deviceInfoPlugin(
          deviceIdSource ? std::move(deviceIdSource) : DeviceIdSource([] { return readMachineId(); }))
    , m_protector(std::move(protector))
{
    m_probe.setSingleShot(true);
    // The timer fires once per scheduleProbe(). Outside settingUp it goes to retryReading(), which
    // does nothing unless the key is still unreadable, and the false keeps it from prompting.
    connect(&m_probe, &QTimer::timeout, this, [this] {
        if (m_state == KeyState::settingUp)
            startSetup();
        else
            retryReading(false);
    });
}

EncryptedLocalStorage::~EncryptedLocalStorage() = default;

void EncryptedLocalStorage::requireOpen() const
{
    // Holds in settingUp too, where the encrypter already exists. It fails in the unreadable
    // state, where the encrypter has been reset.
    if (!m_storage || !m_encrypter)
        throw StoreError(QStringLiteral("the store is not open"));
}

QCoro::Task<> EncryptedLocalStorage::init()
{
    log.d(this, QStringLiteral("init"));
    if (m_initCalled)
        throw StoreError(QStringLiteral("init was already called"));
    // Set before the steps that can throw, so an init that failed cannot be repeated on the same
    // object.
    m_initCalled = true;
    m_deviceId = _getDeviceId();
    const QString folder = m_folder.isEmpty() ? applicationSupportFolder() : m_folder;
    if (folder.isEmpty())
        throw StoreError(QStringLiteral("no application-support folder"));
    if (!m_protector)
        m_protector = std::make_shared<DesktopKeyProtector>(keyFilePath(folder));
    // Connected before the key is read: news that comes while the state is still closed is noted
    // in m_changedWhileOpening and used at the end of init().
    connect(m_protector.get(), &KeyProtector::changed, this, &EncryptedLocalStorage::onKeyPlaceChanged);
    auto file
        = std::make_unique<PreferencesFile>(QDir(folder).filePath(QString::fromLatin1(preferencesFileName)));
    // Opened before it becomes m_storage, so that after a failed open requireOpen() still refuses.
    file->open();
    m_storage = std::move(file);
    QPointer<EncryptedLocalStorage> self(this);
    co_await _setEncrypter();
    if (!self || m_state != KeyState::unreadable)
        co_return;
    // The keyring may have come back while its answer was on the way.
    if (m_changedWhileOpening)
        retryReading(false);
    else
        scheduleProbe();
}

void EncryptedLocalStorage::scheduleProbe()
{
    // The keyring's own news may be missed (a late answer given up on, a probe that got no
    // answer in time on a busy desktop): it is asked again, without a prompt, now and then.
    m_probe.start(m_probeDelay);
    // The wait doubles after each try until it reaches maxProbeDelay: d, 2d, 4d and so on. A
    // success sets it back to firstProbeDelay.
    m_probeDelay = std::min(m_probeDelay * 2, maxProbeDelay);
}

QString EncryptedLocalStorage::_getDeviceId()
{
    log.d(this, QStringLiteral("_getDeviceId"));
    try {
        return m_deviceInfoPlugin();
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("_getDeviceId"), LogError::withStack(error));
        // A constant takes the identifier's place, so a store set up without one still passes
        // _check() on later runs that cannot read it either.
        return checkEntryName();
    }
}

// Ends in one of three ways: open when key, IV and check entry fit together, unreadable when the
// protector throws StoreKeyUnavailable, and otherwise a new set-up, which clears the file.
QCoro::Task<> EncryptedLocalStorage::_setEncrypter()
{
    log.d(this, QStringLiteral("_setEncrypter"));
    QPointer<EncryptedLocalStorage> self(this);
    try {
        const auto read = co_await _readKey();
        if (!self)
            co_return;
        const auto iv = _readIV();
        if (read && iv) {
            m_iv = *iv;
            // The IV and the encrypter are put in place before the check, because _check()
            // decrypts with them.
            m_encrypter.emplace(read->bytes);
            if (_check()) {
                m_state = KeyState::open;
                // Not awaited: the store is usable with this key already, and only the form in
                // which the file holds it changes.
                if (read->isBare)
                    rewriteBareKey(read->bytes);
                co_return;
            }
        }
    } catch (const StoreKeyUnavailable &error) {
        // The key is there but cannot be had now: clearing the file would lose the entries
        // for good, so the store waits for the key instead.
        if (!self)
            co_return;
        log.e(this, QStringLiteral("_setEncrypter"), LogError::withStack(error));
        m_encrypter.reset();
        m_state = KeyState::unreadable;
        co_return;
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        log.e(this, QStringLiteral("_setEncrypter"), LogError::withStack(error));
    }
    _setupNewEncrypter();
}

QCoro::Task<std::optional<EncryptedLocalStorage::ReadKey>> EncryptedLocalStorage::_readKey()
{
    log.d(this, QStringLiteral("_readKey"));
    // This copy of the shared pointer keeps the protector alive across the await, even if the
    // store is deleted meanwhile.
    const auto protector = m_protector;
    try {
        const auto entry = m_storage->value(keyEntryName());
        if (!entry || entry->isEmpty())
            co_return std::nullopt;
        const QByteArray stored = StoreCipher::decodeBase64(*entry);
        // The size alone tells the two forms apart: exactly keySize bytes are the key itself,
        // anything else is the protector's reference to it. A protector must therefore not give
        // references of that size.
        if (stored.size() == StoreCipher::keySize) {
            co_return ReadKey { stored, true };
        }
        QByteArray key = co_await protector->unprotect(stored);
        if (key.size() != StoreCipher::keySize)
            throw StoreError(QStringLiteral("the protected key has a bad size"));
        co_return ReadKey { key, false };
    } catch (const StoreKeyUnavailable &error) {
        log.e(this, QStringLiteral("_readKey"), LogError::withStack(error));
        // Passed on, while other failures become nullopt: _setEncrypter() waits for a key that is
        // unavailable but replaces one that is missing or damaged.
        throw;
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("_readKey"), LogError::withStack(error));
        co_return std::nullopt;
    }
}

std::optional<QByteArray> EncryptedLocalStorage::_readIV()
{
    log.d(this, QStringLiteral("_readIV"));
    try {
        const auto entry = m_storage->value(ivEntryName());
        if (!entry || entry->isEmpty())
            return std::nullopt;
        // 32 hexadecimal digits make the 16 bytes of the IV. fromHex() skips characters it does
        // not know, so a damaged entry has to be refused here or it would give a shorter IV.
        static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{32}$"));
        if (!hex.match(*entry).hasMatch())
            throw StoreError(QStringLiteral("the IV entry is not 16 bytes of hexadecimal"));
        return QByteArray::fromHex(entry->toLatin1());
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("_readIV"), LogError::withStack(error));
        return std::nullopt;
    }
}

bool EncryptedLocalStorage::_check()
{
    log.d(this, QStringLiteral("_check"));
    try {
        const auto entry = m_storage->value(checkEntryName());
        if (!entry || entry->isEmpty())
            return false;
        // The entry holds the encrypted device id, so both a wrong key and a file from another
        // computer fail here. A decryption that throws counts as a failed check as well.
        return _decrypt(*entry) == m_deviceId;
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("_readCheck"), LogError::withStack(error));
        return false;
    }
}

bool EncryptedLocalStorage::keepUnopenableFile(const QByteArray &oldReference)
{
    // Entries of the program's that this key cannot open (the file comes from another
    // computer, or from a backup whose key is gone) are kept in a copy before the file is
    // cleared: the agent is told, and a copy can be brought back where its key is.
    const QStringList names = m_storage->names();
    const bool holdsEntries = std::any_of(names.begin(), names.end(), [](const QString &name) {
        return name != ivEntryName() && name != keyEntryName() && name != checkEntryName();
    });
    // A file with nothing but the three set-up entries has nothing worth a copy.
    if (!holdsEntries)
        return false;
    StoreSetAside found;
    found.reason = StoreSetAside::Reason::otherKey;
    found.detail = QStringLiteral("%1: its entries cannot be opened with a key of this computer's")
                       .arg(m_storage->path());
    const QString aside = StoreSetAside::asideName(m_storage->path());
    if (QFile::copy(m_storage->path(), aside)) {
        QFile::setPermissions(aside, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        found.keptAs = aside;
        // The copy is of use only with its key: the new set-up neither forgets that key nor
        // writes its own over it.
        found.keyKeptAs = m_protector->keepAside(oldReference, m_storage->path(), aside);
    }
    found.report();
    rememberSetAside(found);
    // True tells the caller that the old key is still needed for the copy and must not be
    // forgotten.
    return !found.keptAs.isEmpty();
}

void EncryptedLocalStorage::_setupNewEncrypter()
{
    log.d(this, QStringLiteral("_setupNewEncrypter"));
    QByteArray oldReference;
    try {
        // If the key entry cannot be decoded the reference stays empty, and writeSetup() then
        // skips the forgetting.
        if (const auto entry = m_storage->value(keyEntryName()))
            oldReference = StoreCipher::decodeBase64(*entry);
    } catch (const std::exception &) { }
    // The old key's keeping place is of no use once the file is cleared, unless a copy of the
    // file is kept, which needs it.
    if (keepUnopenableFile(oldReference))
        oldReference.clear();
    const QByteArray iv = _setupNewIV();
    const QByteArray key = secureRandomBytes(StoreCipher::keySize);
    m_iv = iv;
    m_encrypter.emplace(key);
    // Kept in a member so that a set-up that fails can be repeated with the same key and IV, which
    // m_encrypter already uses.
    m_newSetup = NewSetup { oldReference, iv, key };
    m_state = KeyState::settingUp;
    startSetup();
}

void EncryptedLocalStorage::startSetup()
{
    // Several paths lead here, among them the timer, a change and the protector's news, so a call
    // during a running set-up, or once the state is no longer settingUp, does nothing.
    if (m_setupRunning || m_state != KeyState::settingUp)
        return;
    m_setupRunning = true;
    writeSetup();
}

QCoro::Task<> EncryptedLocalStorage::writeSetup()
{
    // Runs alongside the store's users: the keyring may keep the new key waiting (behind
    // its own prompt, up to the protector's time-out), and nothing but the file has to wait.
    QPointer<EncryptedLocalStorage> self(this);
    const auto protector = m_protector;
    const NewSetup setup = m_newSetup;
    std::optional<QString> failure;
    try {
        // Each attempt starts from an empty file, which also removes what a failed attempt wrote.
        m_storage->clear();
        if (!setup.oldReference.isEmpty()) {
            co_await protector->forget(setup.oldReference);
            if (!self)
                co_return;
            // Emptied in the member, not in the local copy, so that a repeated attempt does not
            // ask the protector to forget the same reference again.
            m_newSetup.oldReference.clear();
        }
        m_storage->setValue(ivEntryName(), QString::fromLatin1(setup.iv.toHex()));
        log.d(this, QStringLiteral("_setNewKey"));
        const QByteArray reference = co_await protector->protect(setup.key);
        if (!self)
            co_return;
        m_storage->setValue(keyEntryName(), QString::fromLatin1(reference.toBase64()));
        // The check entry goes last. Without it _check() fails, so a set-up broken off earlier is
        // not taken for a finished one at the next start.
        m_storage->setValue(checkEntryName(), _encrypt(m_deviceId));
        m_state = KeyState::open;
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        log.e(this, QStringLiteral("_setupNewEncrypter"), LogError::withStack(error));
        failure = QString::fromUtf8(error.what());
    }
    // Cleared before the signal below is sent, directly or by flushPending(), because settled()
    // looks at this flag when it wakes.
    m_setupRunning = false;
    if (!failure) {
        m_probe.stop();
        m_probeDelay = firstProbeDelay;
        flushPending();
        co_return;
    }
    // Nothing held is dropped: what the agent changed meanwhile stays readable and is written
    // by a later set-up. The waiters hear now that their change is not on disk yet.
    const QString held = QStringLiteral("the store's key could not be kept (%1); the change is held "
                                        "and written once it is")
                             .arg(*failure);
    if (!m_pending.isEmpty())
        log.w(this, QStringLiteral("_setupNewEncrypter: ") + held);
    // The state stays settingUp, so the timer, the next change or the protector's news can start
    // another attempt. The signal at the end wakes the waiters settled here.
    m_pending.settleWaiters(held);
    noteUnsaved();
    scheduleProbe();
    Q_EMIT backgroundSettled();
}

QByteArray EncryptedLocalStorage::_setupNewIV()
{
    log.d(this, QStringLiteral("_setupNewIV"));
    return secureRandomBytes(StoreCipher::blockSize);
}

QCoro::Task<> EncryptedLocalStorage::_setNewKey(QByteArray key)
{
    log.d(this, QStringLiteral("_setNewKey"));
    QPointer<EncryptedLocalStorage> self(this);
    const auto protector = m_protector;
    const QByteArray reference = co_await protector->protect(key);
    if (self)
        m_storage->setValue(keyEntryName(), QString::fromLatin1(reference.toBase64()));
}

// Replaces a key stored as plain bytes with the protector's reference to the same key. The entries
// need no new encryption, since the key does not change.
QCoro::Task<> EncryptedLocalStorage::rewriteBareKey(QByteArray key)
{
    QPointer<EncryptedLocalStorage> self(this);
    // Makes settled() wait for this work, which nobody else awaits.
    m_rewriteRunning = true;
    try {
        co_await _setNewKey(key);
    } catch (const std::exception &error) {
        // The bare key stays in use; the next opening tries again.
        if (self)
            log.e(this, QStringLiteral("_setNewKey"), LogError::withStack(error));
    }
    if (!self)
        co_return;
    m_rewriteRunning = false;
    Q_EMIT backgroundSettled();
}

QString EncryptedLocalStorage::_encrypt(const QString &text) const
{
    log.d(this, QStringLiteral("_encrypt"));
    return m_encrypter->encryptText(text, m_iv);
}

QString EncryptedLocalStorage::_decrypt(const QString &text) const
{
    log.d(this, QStringLiteral("_decrypt"));
    return m_encrypter->decryptText(text, m_iv);
}

QString EncryptedLocalStorage::entryName(const QString &key) const
{
    requireOpen();
    // A lookup works only if the same key gives the same name each time, which is why _encrypt()
    // uses the store's one IV. Values go through sealText() instead, which is not handed that IV.
    return keyPrefix + _encrypt(key);
}

QCoro::Task<> EncryptedLocalStorage::reload()
{
    log.d(this, QStringLiteral("reload"));
    try {
        openFile(m_storage).reload();
    } catch (const std::exception &error) {
        // The caller is not told of a failed reload; it is only logged.
        log.e(this, QStringLiteral("reload"), LogError::withStack(error));
    }
    co_return;
}

std::optional<Json> EncryptedLocalStorage::get(const QString &key)
{
    log.d(this, QStringLiteral("get"));
    // Held changes come before the file, so a caller reads back what it has just set even though
    // it is not on disk yet. A held removal answers as no value.
    const auto held = m_pending.lookup(key);
    if (held.held)
        return held.value;
    // Without this return requireOpen() would throw, as there is no encrypter in this state, and
    // each read would log an error.
    if (m_state == KeyState::unreadable)
        return std::nullopt;
    try {
        requireOpen();
        const auto sealed = m_storage->value(entryName(key));
        if (!sealed)
            return std::nullopt;
        log.d(this, QStringLiteral("_decrypt"));
        return parseEntry(m_encrypter->openText(*sealed));
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("get"), LogError::withStack(error));
        return std::nullopt;
    }
}

QCoro::Task<> EncryptedLocalStorage::set(QString key, Json value)
{
    log.d(this, QStringLiteral("set"));
    co_await change(QStringLiteral("set"), std::move(key), std::move(value));
}

QCoro::Task<> EncryptedLocalStorage::remove(QString key)
{
    log.d(this, QStringLiteral("remove"));
    co_await change(QStringLiteral("remove"), std::move(key), std::nullopt);
}

// Carries out a set, or a remove when value is nullopt, as the state allows: written at once when
// open, held and refused with StoreChangeHeld when unreadable, held and awaited during a set-up,
// and refused when closed.
QCoro::Task<> EncryptedLocalStorage::change(QString operation, QString key, std::optional<Json> value)
{
    switch (m_state) {
    case KeyState::open:
        try {
            writeEntry(key, value);
        } catch (const std::exception &error) {
            reportWriteFailure(operation, error);
            throw StoreWriteError(QString::fromUtf8(error.what()));
        }
        co_return;
    case KeyState::unreadable: {
        // Held until the key can be read. An entry that cannot be seen is not removed: a
        // sign-out forced by the unreadable user must not reach the stored one.
        if (!value && !m_pending.lookup(key).held)
            co_return;
        // The false marks the change as not awaited: the caller hears of the hold by the exception
        // below, so flushPending() has no waiter to settle for it.
        m_pending.add(std::move(key), std::move(value), false);
        noteUnsaved();
        const QString held = QStringLiteral(
            "the store's key cannot be read now; the change is held and written once it can");
        log.w(this, operation + QStringLiteral(": ") + held);
        throw StoreChangeHeld(held);
    }
    case KeyState::settingUp: {
        // Queued although an encrypter exists, because a repeated set-up clears the file and would
        // take a directly written entry with it. The change is added before the set-up starts, so
        // that the flush at its end finds it.
        const quint64 id = m_pending.add(std::move(key), std::move(value), true);
        startSetup();
        co_await waitForOutcome(id);
        co_return;
    }
    case KeyState::closed:
        break;
    }
    const StoreWriteError error(QStringLiteral("the store is not open"));
    reportWriteFailure(operation, error);
    throw error;
}

void EncryptedLocalStorage::writeEntry(const QString &key, const std::optional<Json> &value)
{
    requireOpen();
    // The file sees neither the key nor the value in the clear: the name is the encrypted key, and
    // the content is the sealed JSON text.
    const QString name = entryName(key);
    if (value) {
        log.d(this, QStringLiteral("_encrypt"));
        m_storage->setValue(name, m_encrypter->sealText(toQString(value->dump())));
    } else {
        m_storage->remove(name);
    }
}

void EncryptedLocalStorage::flushPending()
{
    // Called once the state is open. Each change has its own try block, so one that fails does not
    // keep the later ones from being written.
    for (const auto &change : m_pending.takeAll()) {
        std::optional<PendingStoreChanges::Failure> outcome;
        try {
            writeEntry(change.key, change.value);
        } catch (const std::exception &error) {
            outcome = PendingStoreChanges::Failure { QString::fromUtf8(error.what()), false };
            reportWriteFailure(change.value ? QStringLiteral("set") : QStringLiteral("remove"),
                StoreWriteError(outcome->reason));
        }
        if (change.awaited)
            m_pending.settle(change.id, outcome);
    }
    noteUnsaved();
    // Sent after the loop, so that the waiters it wakes find their outcomes settled.
    Q_EMIT backgroundSettled();
}

void EncryptedLocalStorage::noteUnsaved()
{
    QStringList unsaved = m_pending.unsavedKeys();
    if (unsaved == m_toldUnsaved)
        return;
    // Stored before the signal, so a receiver that leads back here compares with the new list. If
    // "a" is held and changed again, the list stays the same and no signal goes out; once it is
    // written, one does.
    m_toldUnsaved = std::move(unsaved);
    Q_EMIT unsavedChanged();
}

QCoro::Task<> EncryptedLocalStorage::waitForOutcome(quint64 id)
{
    QPointer<EncryptedLocalStorage> self(this);
    // The signal is shared by all waiters and also sent by other background work, so a wake-up
    // proves nothing about this change and its own id is looked at again.
    while (self && !m_pending.isSettled(id))
        co_await qCoro(this, &EncryptedLocalStorage::backgroundSettled);
    if (!self)
        throw StoreWriteError(QStringLiteral("the store was closed before the change was written"));
    // No failure means the change was written, and the task ends normally. Otherwise the kind of
    // exception tells a change that is still held from one that failed.
    if (const auto failure = m_pending.takeOutcome(id)) {
        if (failure->held)
            throw StoreChangeHeld(failure->reason);
        throw StoreWriteError(failure->reason);
    }
}

QCoro::Task<> EncryptedLocalStorage::settled()
{
    QPointer<EncryptedLocalStorage> self(this);
    // Waits for the work to stop, not to succeed: it also returns after a failed set-up or a retry
    // that left the key unreadable.
    while (self && (m_setupRunning || m_rewriteRunning || m_retrying))
        co_await qCoro(this, &EncryptedLocalStorage::backgroundSettled);
}

QCoro::Task<QStringList> EncryptedLocalStorage::saveBeforeExit()
{
    log.d(this, QStringLiteral("saveBeforeExit"));
    QPointer<EncryptedLocalStorage> self(this);
    if (!m_pending.isEmpty()) {
        // The probe's next turn may be a minute away: the program's end is the last chance.
        m_probe.stop();
        if (m_state == KeyState::settingUp)
            startSetup();
        else if (m_state == KeyState::unreadable)
            retryReading(false);
    }
    // startSetup() and retryReading() raise their flags before they first suspend, and a QCoro
    // task starts running when called, so this waits for the attempt just begun.
    co_await settled();
    if (!self)
        co_return {};
    const QStringList unsaved = unsavedKeys();
    if (!unsaved.isEmpty())
        log.e(this, QStringLiteral("saveBeforeExit"),
            LogError(QStringLiteral("held, not saved: ") + unsaved.join(QStringLiteral(", "))));
    co_return unsaved;
}

// What the news leads to depends on the state: a new reading, a new set-up if changes are waiting
// for it, or a note for init() to act on. An open store ignores it.
void EncryptedLocalStorage::onKeyPlaceChanged()
{
    if (m_state == KeyState::unreadable)
        retryReading(false);
    else if (m_state == KeyState::settingUp && !m_pending.isEmpty())
        startSetup();
    else if (m_state == KeyState::closed)
        m_changedWhileOpening = true;
}

// Tries again to get at the key, with a prompt only if the user asked. One loop runs at a time,
// and calls made meanwhile leave their wish in m_retryMayPrompt and m_retryAgain for it to pick
// up.
QCoro::Task<> EncryptedLocalStorage::retryReading(bool userAsked)
{
    log.d(this, QStringLiteral("retryReading"));
    if (m_state == KeyState::settingUp && !m_pending.isEmpty()) {
        // A new key that could not be kept: its set-up is what the held changes wait for.
        m_probe.stop();
        startSetup();
        co_await settled();
        co_return;
    }
    if (m_state != KeyState::unreadable)
        co_return;
    m_retryMayPrompt = m_retryMayPrompt || userAsked;
    if (m_retrying) {
        m_retryAgain = true;
        co_return;
    }
    QPointer<EncryptedLocalStorage> self(this);
    const auto protector = m_protector;
    m_retrying = true;
    do {
        m_retryAgain = false;
        // Taking the permission also clears it, so one request by the user allows a prompt in one
        // round only.
        const bool mayPrompt = std::exchange(m_retryMayPrompt, false);
        if (!mayPrompt) {
            // Asked by the keyring's own news, not by the user: a locked keyring is left
            // alone rather than made to show its prompt again.
            QByteArray stored;
            try {
                stored = StoreCipher::decodeBase64(m_storage->value(keyEntryName()).value_or(QString()));
            } catch (const std::exception &) { }
            const bool answers = co_await protector->answersWithoutPrompt(stored);
            if (!self)
                co_return;
            // In a do-while loop continue goes to the condition, so this does not spin: another
            // round follows only if a call came in meanwhile.
            if (!answers)
                continue;
        }
        // May also end in settingUp, when the key is to be had again but does not fit the file.
        // writeSetup() then writes the held changes.
        co_await _setEncrypter();
        if (!self)
            co_return;
    } while (m_state == KeyState::unreadable && m_retryAgain);
    // Cleared before the signal, which flushPending() sends itself when the store is open, so that
    // settled() does not go back to sleep on an old flag.
    m_retrying = false;
    if (m_state == KeyState::open)
        flushPending();
    else
        Q_EMIT backgroundSettled();
    if (m_state == KeyState::unreadable) {
        scheduleProbe();
        co_return;
    }
    m_probe.stop();
    m_probeDelay = firstProbeDelay;
    // Sent whenever the unreadable state has ended, whether the old key opened the store or a new
    // set-up has begun.
    Q_EMIT readableChanged();
}

} // namespace qv
