# The end-to-end test runs the program itself.
target_compile_definitions(tst_xvfb_call_page_e2e PRIVATE QV_APP_PATH="$<TARGET_FILE:quorvanta-telvano>")
add_dependencies(tst_xvfb_call_page_e2e quorvanta-telvano)
