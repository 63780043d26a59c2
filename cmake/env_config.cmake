# Reads the build-time configuration file and generates a source file that keeps
# each value scrambled; the program assembles a value on its first read.
# A key missing from the file fails the configure step, never the run.
set(QV_ENV_KEYS
  qevBackendApi api apiV3 reportsApi analyticsApi reports platformIntegration miniCRM
  vesk veskStorage media wss wssMessageChat wssMessageNotify powerDialer sipRealm
  appQuorvanta sentryWindows downloadNewVersionUrl support forgotPassword termsOfUse
  privacyPolicy email messengerIntegration viberIntegration telegramIntegration
  googleClientId googleOauthAuthorize stunServers)

if(NOT EXISTS "${QV_ENV_FILE}")
  message(FATAL_ERROR "Configuration file not found: ${QV_ENV_FILE}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QV_ENV_FILE}")
file(STRINGS "${QV_ENV_FILE}" _qv_env_lines ENCODING UTF-8)
foreach(_line IN LISTS _qv_env_lines)
  if(_line MATCHES "^[ \t]*#" OR NOT _line MATCHES "=")
    continue()
  endif()
  string(FIND "${_line}" "=" _eq)
  string(SUBSTRING "${_line}" 0 ${_eq} _key)
  math(EXPR _vstart "${_eq} + 1")
  string(SUBSTRING "${_line}" ${_vstart} -1 _value)
  string(STRIP "${_key}" _key)
  string(STRIP "${_value}" _value)
  set(_qv_env_${_key} "${_value}")
  set(_qv_env_has_${_key} TRUE)
endforeach()

set(_qv_env_entries "")
set(_index 0)
foreach(_key IN LISTS QV_ENV_KEYS)
  if(NOT _qv_env_has_${_key})
    message(FATAL_ERROR "Configuration value '${_key}' is missing from ${QV_ENV_FILE}")
  endif()
  string(HEX "${_qv_env_${_key}}" _hex)
  string(LENGTH "${_hex}" _hexlen)
  set(_bytes "")
  set(_pos 0)
  set(_n 0)
  while(_pos LESS _hexlen)
    string(SUBSTRING "${_hex}" ${_pos} 2 _byte)
    math(EXPR _mask "(0x5A + ${_n} * 31 + ${_index} * 7) & 255")
    math(EXPR _scrambled "(0x${_byte} ^ ${_mask}) & 255" OUTPUT_FORMAT HEXADECIMAL)
    string(APPEND _bytes "${_scrambled},")
    math(EXPR _pos "${_pos} + 2")
    math(EXPR _n "${_n} + 1")
  endwhile()
  string(APPEND _qv_env_entries "    {\"${_key}\", ${_index}, {${_bytes}}},\n")
  math(EXPR _index "${_index} + 1")
endforeach()

set(QV_ENV_GENERATED "${CMAKE_BINARY_DIR}/generated/env_data.cpp")
file(CONFIGURE OUTPUT "${QV_ENV_GENERATED}" CONTENT
"// Generated from the build-time configuration file. Do not edit.
#include \"env/env_data.h\"

namespace qv::env_data {

const std::vector<ScrambledValue>& values()
{
    static const std::vector<ScrambledValue> kValues = {
@_qv_env_entries@    };
    return kValues;
}

} // namespace qv::env_data
" @ONLY)
