#pragma once

#include <QObject>

class QThread;

namespace qv {

/**
 * @brief The process's thread of the call sounds: Qt Multimedia's players live and work there.
 *
 * Starting, stopping and releasing a platform player can hold its thread for a second
 * (GStreamer waits up to a second for a pipeline to settle): on this thread that never holds
 * up the window. Made at the first sound; it ends, after deleting what still lives on it,
 * when the application object goes.
 */
class SoundThread
{
public:
    /// The thread (started); null without an application object.
    static QThread *instance();
};

} // namespace qv
