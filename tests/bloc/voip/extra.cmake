# Calls of the telephony controller with independent phones (baresip) through the telephony
# plant carry the interop label beside those of their folder.
set_tests_properties(tst_voip_interop PROPERTIES LABELS "bloc;voip;interop")
# The call sounds play on a private sound server of the program's own (see the pulseaudio
# lock in tests/services/audioplayer/extra.cmake).
set_tests_properties(tst_voip_call_sounds PROPERTIES RESOURCE_LOCK pulseaudio)
