# In a sanitizer build, undefined behaviour fails these programs instead of only printing a
# report.
if(QV_SANITIZE)
  foreach(_test tst_desktop_dbus tst_desktop_deep_linking tst_desktop_dropped_files
                tst_desktop_services tst_desktop_startup)
    set_property(TEST ${_test} APPEND PROPERTY ENVIRONMENT
      "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  endforeach()
endif()
