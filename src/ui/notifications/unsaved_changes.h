#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qv {

class LocalStorage;

/**
 * @brief What the agent changed that the store holds in memory, not in its file yet (its
 * keyring is locked, refuses or does not answer): the views show it where the change was
 * made, and the program's end names what stays unsaved.
 *
 * One instance per process; QML reaches it as `UnsavedChanges`. It follows the store given
 * to watch() (the start-up's) and forgets it when the store goes.
 */
class UnsavedChanges : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The settings are not saved yet.
    Q_PROPERTY(bool settings READ settings NOTIFY changed)
    /// Something the agent changed is not saved yet.
    Q_PROPERTY(bool any READ any NOTIFY changed)

public:
    static UnsavedChanges &instance();
    static UnsavedChanges *create(QQmlEngine *engine, QJSEngine *);

    void watch(LocalStorage *storage);

    bool settings() const;
    bool any() const { return !describe(m_keys).isEmpty(); }
    const QStringList &keys() const { return m_keys; }

    /// The agent's words (translated) for the store's unsaved `keys`; the build
    /// information, which every start writes again, is left out.
    static QStringList describe(const QStringList &keys);

Q_SIGNALS:
    void changed();

private:
    explicit UnsavedChanges(QObject *parent = nullptr);
    void update();

    QPointer<LocalStorage> m_storage;
    QStringList m_keys;
};

} // namespace qv
