# Qt Quick Test runner for the views: every tests/quick/tst_*.qml, with the application's
# modules and a test module (TelvanoTest) whose helpers build the views' controllers the way
# the application's routes do.
add_executable(tst_quick_ui ${CMAKE_CURRENT_LIST_DIR}/quick_main.cpp)
# Views that only the tests open as routes (qrc:/qt/qml/TelvanoTest/<file>).
set(_qv_quick_views ${CMAKE_CURRENT_LIST_DIR}/TestConfirmDialog.qml)
foreach(_view IN LISTS _qv_quick_views)
  get_filename_component(_file ${_view} NAME)
  set_source_files_properties(${_view} PROPERTIES QT_RESOURCE_ALIAS ${_file})
endforeach()
qt_add_qml_module(tst_quick_ui
  URI TelvanoTest
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/TelvanoTest
  # The application's modules, for qmllint of the test views.
  IMPORT_PATH ${CMAKE_BINARY_DIR}/qml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/quick_test_app.h ${CMAKE_CURRENT_LIST_DIR}/quick_test_app.cpp
  QML_FILES ${_qv_quick_views})
qv_qml_bytecode_only(tst_quick_ui)
target_include_directories(tst_quick_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tst_quick_ui PRIVATE qv_test_support qv_test_process Qt6::QuickTest Qt6::Quick)
target_compile_definitions(tst_quick_ui PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}")
add_test(NAME tst_quick_ui COMMAND tst_quick_ui)
set_tests_properties(tst_quick_ui PROPERTIES
  LABELS "quick"
  TIMEOUT ${_qv_test_timeout}
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Material;QV_TESTING=1;TMPDIR=${QV_TEST_TMP_ROOT}/quick${_qv_test_hang_env}")
