/*
 * Reads the media switches from the process environment afresh on each call.
 */
#include "media/media_engine_environment.h"

#include <QtGlobal>

namespace qv {

MediaEngineEnvironment MediaEngineEnvironment::read()
{
    MediaEngineEnvironment environment;
    // Only the integer 1 switches on; "true" does not parse and counts as 0.
    environment.loopbackOnly = qEnvironmentVariableIntValue("QV_MEDIA_LOOPBACK") == 1;
    environment.testAudio = qEnvironmentVariableIntValue("QV_MEDIA_TEST_AUDIO") == 1;
    environment.voiceProcessing = qEnvironmentVariable("QV_MEDIA_VOICE_PROCESSING") != QLatin1String("0");
    // Empty parts are skipped, so an unset variable gives an empty list.
    environment.extraLocalAddresses
        = qEnvironmentVariable("QV_MEDIA_EXTRA_ADDRESSES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return environment;
}

} // namespace qv
