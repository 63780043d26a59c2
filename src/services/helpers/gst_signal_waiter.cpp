/*
 * Stores the first reply and frees later ones.
 */
#include "services/helpers/gst_signal_waiter.h"

#include <gst/gst.h>

namespace qv {

GstSignalWaiter::~GstSignalWaiter()
{
    if (reply)
        gst_structure_free(reply);
}

void GstSignalWaiter::finish(GstStructure *value)
{
    if (finished) {
        if (value)
            gst_structure_free(value);
        return;
    }
    // Both are set before done so its slots can read them.
    finished = true;
    reply = value;
    Q_EMIT done();
}

} // namespace qv
