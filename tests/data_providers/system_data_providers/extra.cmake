# Starts a PulseAudio server of its own: takes turns with the other such programs.
set_tests_properties(tst_media_audio_devices PROPERTIES RESOURCE_LOCK pulseaudio)
