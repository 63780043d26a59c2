# The soak runs 200 calls with real media through kamailio (under a minute on a busy
# machine); its own label lets a quick run leave it out: ctest -LE soak.
set_tests_properties(tst_sip_call_soak PROPERTIES LABELS "sip;soak")
