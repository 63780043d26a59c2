#pragma once

#include <QObject>

typedef struct _GstStructure GstStructure;

namespace qv {

/**
 * @brief One awaited answer from a GStreamer thread, delivered on the Qt thread.
 *
 * A coroutine keeps the waiter in its frame and awaits `done` (with a time-out) unless
 * `finished` is already set; the GStreamer side reaches it only through a QPointer
 * inside a posted call, so a waiter that is gone simply gets nothing.
 */
class GstSignalWaiter : public QObject
{
    Q_OBJECT

public:
    GstSignalWaiter() = default;
    ~GstSignalWaiter() override;

    /// Takes ownership of the reply (may be null) and emits done once.
    void finish(GstStructure *reply);

    bool finished = false;
    GstStructure *reply = nullptr;

Q_SIGNALS:
    void done();
};

} // namespace qv
