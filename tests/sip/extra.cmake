# The soak runs 200 calls with real media through kamailio (under a minute on a busy
# machine); its own label lets a quick run leave it out: ctest -LE soak.
set_tests_properties(tst_sip_call_soak PROPERTIES LABELS "sip;soak")
# Calls with independent phones (baresip, aiortc) through the telephony plant: their own
# label, and the sound server's turn (the agent's audio goes through PulseAudio).
set_tests_properties(tst_sip_interop PROPERTIES LABELS "sip;interop")
set_property(TEST tst_sip_interop APPEND PROPERTY RESOURCE_LOCK pulseaudio)
