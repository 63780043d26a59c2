# The crash test's second program: the application's media store in a process of its own,
# which the test kills during a download and then starts again.
add_executable(media_store_child ${CMAKE_CURRENT_LIST_DIR}/media_store_child.cpp)
target_link_libraries(media_store_child PRIVATE qv_test_support)
add_dependencies(tst_media_store_crash media_store_child)
target_compile_definitions(tst_media_store_crash PRIVATE QV_MEDIA_STORE_CHILD="$<TARGET_FILE:media_store_child>")
