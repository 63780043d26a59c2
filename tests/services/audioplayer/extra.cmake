# The PulseAudio fixtures start a sound server each; starting two at once on a busy machine
# can outlast the start-up wait, so every program with one takes the "pulseaudio" lock.
set_tests_properties(tst_media_general_player PROPERTIES RESOURCE_LOCK pulseaudio)
set_tests_properties(tst_key_tones PROPERTIES RESOURCE_LOCK pulseaudio)
