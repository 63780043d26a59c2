# Calls of the telephony controller with independent phones (baresip) through the telephony
# plant carry the interop label beside those of their folder.
set_tests_properties(tst_voip_interop PROPERTIES LABELS "bloc;voip;interop")
# The calls' sound on a private sound server (VoipSoundRig): the interop label too, and the
# sound server's turn.
set_tests_properties(tst_voip_held_sound tst_voip_call_devices PROPERTIES LABELS "bloc;voip;interop")
set_property(TEST tst_voip_held_sound tst_voip_call_devices APPEND PROPERTY RESOURCE_LOCK pulseaudio)
# The call sounds play on a private sound server of the program's own (see the pulseaudio
# lock in tests/services/audioplayer/extra.cmake).
set_tests_properties(tst_voip_call_sounds PROPERTIES RESOURCE_LOCK pulseaudio)
