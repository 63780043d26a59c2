# The PulseAudio fixtures start a sound server each; starting two at once on a busy machine
# can outlast the start-up wait, so these programs take turns.
set_tests_properties(tst_media_general_player tst_media_audio_devices
  PROPERTIES RESOURCE_LOCK pulseaudio)
