# Values that the local service, the telephony plant and the tests must agree on, each read
# from its one source:
#   QV_SIP_PASSWORD_PREFIX  the SIP password rule (config/telephony/lines.env), which the
#                           local service hands out and the plant's registrar checks;
#   QV_LOCAL_SERVICE_PORT   the port of the local service, taken from the address the app is
#                           built to call (qevBackendApi of the build-time configuration).
set(_qv_lines_file "${CMAKE_SOURCE_DIR}/config/telephony/lines.env")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_qv_lines_file}")
file(STRINGS "${_qv_lines_file}" _qv_prefix_line REGEX "^[ \t]*sipPasswordPrefix=")
if(NOT _qv_prefix_line)
  message(FATAL_ERROR "sipPasswordPrefix is missing from ${_qv_lines_file}")
endif()
string(REGEX REPLACE "^[ \t]*sipPasswordPrefix=" "" QV_SIP_PASSWORD_PREFIX "${_qv_prefix_line}")
string(STRIP "${QV_SIP_PASSWORD_PREFIX}" QV_SIP_PASSWORD_PREFIX)

if(NOT _qv_env_qevBackendApi MATCHES "^https://127\\.0\\.0\\.1:([0-9]+)/")
  message(FATAL_ERROR "qevBackendApi of ${QV_ENV_FILE} names no local service port")
endif()
set(QV_LOCAL_SERVICE_PORT "${CMAKE_MATCH_1}")
# Every other address of the local service in the file must name the same port: the service
# listens on one.
foreach(_key IN LISTS QV_ENV_KEYS)
  if(_qv_env_${_key} MATCHES "127\\.0\\.0\\.1:([0-9]+)" AND NOT CMAKE_MATCH_1 STREQUAL QV_LOCAL_SERVICE_PORT)
    message(FATAL_ERROR "${_key} of ${QV_ENV_FILE} names port ${CMAKE_MATCH_1}, not the local service's "
                        "${QV_LOCAL_SERVICE_PORT} (qevBackendApi)")
  endif()
endforeach()
