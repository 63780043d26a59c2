# The start-up test also runs the program itself, to see how a failing start-up ends.
target_compile_definitions(tst_startup_steps PRIVATE QV_APP_PATH="$<TARGET_FILE:quorvanta-telvano>")
add_dependencies(tst_startup_steps quorvanta-telvano)

qv_halt_on_undefined_behaviour(tst_startup_window)

# The termination-signal test runs the program itself and sends it the signals.
target_compile_definitions(tst_termination_signals PRIVATE QV_APP_PATH="$<TARGET_FILE:quorvanta-telvano>")
add_dependencies(tst_termination_signals quorvanta-telvano)

# The quit test runs the program itself with a call and quits it every way there is.
target_compile_definitions(tst_xvfb_quit_hangs_up PRIVATE QV_APP_PATH="$<TARGET_FILE:quorvanta-telvano>")
add_dependencies(tst_xvfb_quit_hangs_up quorvanta-telvano)
