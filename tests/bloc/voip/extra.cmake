# Calls of the telephony controller with independent phones (baresip) through the telephony
# plant carry the interop label beside those of their folder.
set_tests_properties(tst_voip_interop PROPERTIES LABELS "bloc;voip;interop")
