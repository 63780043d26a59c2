find_package(Git QUIET)
set(_branch "unknown")
set(_commit "unknown")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --abbrev-ref HEAD
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE _b RESULT_VARIABLE _rb
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE _c RESULT_VARIABLE _rc
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_rb EQUAL 0 AND _b)
    set(_branch "${_b}")
  endif()
  if(_rc EQUAL 0 AND _c)
    set(_commit "${_c}")
  endif()
endif()
file(MAKE_DIRECTORY ${OUT_DIR})
# Rewrite only on change so that the resources are not rebuilt at every build.
foreach(_name branch commit)
  set(_file "${OUT_DIR}/git.${_name}")
  set(_old "")
  if(EXISTS "${_file}")
    file(READ "${_file}" _old)
  endif()
  if(NOT _old STREQUAL "${_${_name}}")
    file(WRITE "${_file}" "${_${_name}}")
  endif()
endforeach()
