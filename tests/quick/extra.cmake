# Qt Quick Test runner for the kit's QML components: every tests/quick/tst_*.qml.
add_executable(tst_quick_ui ${CMAKE_CURRENT_LIST_DIR}/quick_main.cpp)
target_link_libraries(tst_quick_ui PRIVATE telvano telvanoplugin Qt6::QuickTest Qt6::Quick)
target_compile_definitions(tst_quick_ui PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}")
add_test(NAME tst_quick_ui COMMAND tst_quick_ui)
set_tests_properties(tst_quick_ui PROPERTIES
  LABELS "quick"
  TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Material;QV_TESTING=1")
