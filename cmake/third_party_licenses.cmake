# The open-source components the application links or ships, and their licence texts.
#
# The texts are never written by hand: at build time they are copied from the Debian
# packages' copyright files (/usr/share/doc/<package>/copyright) into a generated resource
# (":/licenses/index.json" and one text file per component) that the licences page reads.
# A component whose package is not installed stops the configuration and the build with the
# missing file and the package to install.
#
# Each entry: display name | one-line description | Debian packages (comma-separated). The
# packages of one component that share a copyright file give its text once. Keep it in step
# with what the program links (the licences test compares it with the program's libraries).
#
# Included: defines qv_add_third_party_licenses(target). Run with -P: writes the resource files
# (QV_LICENSES_OUT, the output folder).

set(QV_THIRD_PARTY_COMPONENTS
  "Qt Base|Application framework: core, GUI, network, SQL, D-Bus, concurrency and OpenGL modules|libqt6core6,libqt6gui6,libqt6network6,libqt6dbus6,libqt6sql6,libqt6sql6-sqlite,libqt6concurrent6,libqt6opengl6"
  "Qt Declarative|The QML language and the Qt Quick user interface toolkit|libqt6qml6,libqt6qmlmodels6,libqt6quick6,libqt6quickcontrols2-6"
  "Qt WebSockets|WebSocket client for the SIP line and the event channels|libqt6websockets6"
  "Qt Multimedia|Audio playback of ringtones and signals|libqt6multimedia6"
  "Qt SVG|Drawing of the SVG pictures and icons|libqt6svg6"
  "Qt 5 Compatibility|Graphical effects for Qt Quick|qml6-module-qt5compat-graphicaleffects"
  "QCoro|C++20 coroutines for Qt|libqcoro6core0,libqcoro6network0,libqcoro6dbus0,libqcoro6websockets0,libqcoro6qml0"
  "nlohmann::json|JSON for modern C++|nlohmann-json3-dev"
  "OpenSSL|Cryptography and TLS toolkit|libssl3"
  "QtKeychain|Access to the system's secret store|libqt6keychain1"
  "GStreamer|Multimedia framework of the calls' audio|libgstreamer1.0-0"
  "GStreamer Base Plugins|Base elements and libraries (SDP, audio conversion)|libgstreamer-plugins-base1.0-0,gstreamer1.0-plugins-base"
  "GStreamer Good Plugins|RTP, Opus and PulseAudio elements|gstreamer1.0-plugins-good,gstreamer1.0-pulseaudio"
  "GStreamer Bad Plugins|WebRTC (webrtcbin) and DTLS/SRTP elements|libgstreamer-plugins-bad1.0-0,gstreamer1.0-plugins-bad"
  "libnice|ICE connectivity (STUN and TURN)|libnice10,gstreamer1.0-nice"
  "GLib|Core library under GStreamer and libnice|libglib2.0-0"
  "Opus|Audio codec of the calls|libopus0"
  "WebRTC Audio Processing|Echo cancellation, noise suppression and gain control of the calls' audio|libwebrtc-audio-processing1"
  "PulseAudio|Client library of the sound server|libpulse0,libpulse-mainloop-glib0"
  "libsrtp|Encryption of the calls' audio (SRTP)|libsrtp2-1"
  "rlottie|Rendering of animated stickers|librlottie0-1"
  "zlib|Compression library|zlib1g"
  "SQLite|Embedded SQL database of the media store|libsqlite3-0"
  "XCB|X protocol client library for the system-wide hotkeys|libxcb1,libxcb-keysyms1"
  "ICU|International Components for Unicode|libicu72"
  "Roboto|Font family|fonts-roboto-unhinted"
  "Open Sans|Font family|fonts-open-sans"
  "Material Design Icons|Icon font|fonts-material-design-icons-iconfont"
  "Unicode Character Database|Emoji list and character data|unicode-data"
  "Unicode CLDR|Emoji names and search keywords|unicode-cldr-core"
  "GNU C++ Library|The C++ standard library and the compiler's runtime|libstdc++6,libgcc-s1"
  "GNU C Library|The C standard library|libc6"
  "libglvnd|The OpenGL dispatch libraries Qt's OpenGL module loads|libopengl0,libglx0")

set(QV_COPYRIGHT_DIR "/usr/share/doc" CACHE PATH "Where the packages' copyright files are")

# The copyright files of every listed package; a missing one is a fatal error.
function(qv_third_party_copyright_files out_var)
  set(_files "")
  foreach(_entry IN LISTS QV_THIRD_PARTY_COMPONENTS)
    string(REPLACE "|" ";" _fields "${_entry}")
    list(GET _fields 0 _name)
    list(GET _fields 2 _packages)
    string(REPLACE "," ";" _packages "${_packages}")
    foreach(_package IN LISTS _packages)
      set(_file "${QV_COPYRIGHT_DIR}/${_package}/copyright")
      if(NOT EXISTS "${_file}")
        message(FATAL_ERROR "Licence text of \"${_name}\" missing: ${_file} does not exist. "
          "Install the Debian package \"${_package}\" (apt-get install ${_package}) or correct "
          "the component list in cmake/third_party_licenses.cmake.")
      endif()
      list(APPEND _files "${_file}")
    endforeach()
  endforeach()
  set(${out_var} ${_files} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25)
  # Build step: one text per component and the index.
  if(NOT QV_LICENSES_OUT)
    message(FATAL_ERROR "third_party_licenses.cmake: QV_LICENSES_OUT is not set")
  endif()
  qv_third_party_copyright_files(_all)
  file(REMOVE_RECURSE "${QV_LICENSES_OUT}/texts")
  file(MAKE_DIRECTORY "${QV_LICENSES_OUT}/texts")
  # Every package's version in one query (the package database is slow to open).
  set(_all_packages "")
  foreach(_entry IN LISTS QV_THIRD_PARTY_COMPONENTS)
    string(REPLACE "|" ";" _fields "${_entry}")
    list(GET _fields 2 _packages)
    string(REPLACE "," ";" _packages "${_packages}")
    list(APPEND _all_packages ${_packages})
  endforeach()
  execute_process(COMMAND dpkg-query -W -f=\${Package}=\${Version}\n ${_all_packages}
    OUTPUT_VARIABLE _queried ERROR_QUIET)
  string(REPLACE "\n" ";" _queried "${_queried}")
  set(_index "[]")
  set(_position 0)
  foreach(_entry IN LISTS QV_THIRD_PARTY_COMPONENTS)
    string(REPLACE "|" ";" _fields "${_entry}")
    list(GET _fields 0 _name)
    list(GET _fields 1 _description)
    list(GET _fields 2 _packages)
    string(REPLACE "," ";" _packages "${_packages}")
    set(_seen "")
    set(_texts "")
    set(_versions "")
    foreach(_package IN LISTS _packages)
      set(_version "")
      foreach(_line IN LISTS _queried)
        string(FIND "${_line}" "${_package}=" _at)
        if(_at EQUAL 0)
          string(LENGTH "${_package}=" _skip)
          string(SUBSTRING "${_line}" ${_skip} -1 _version)
        endif()
      endforeach()
      list(APPEND _versions "${_package} ${_version}")
      file(READ "${QV_COPYRIGHT_DIR}/${_package}/copyright" _copyright)
      string(STRIP "${_copyright}" _stripped)
      if(_stripped STREQUAL "")
        message(FATAL_ERROR "Licence text of \"${_name}\" is empty: ${QV_COPYRIGHT_DIR}/${_package}/copyright")
      endif()
      string(SHA256 _hash "${_stripped}")
      if(NOT _hash IN_LIST _seen)
        list(APPEND _seen ${_hash})
        list(APPEND _texts ${_package})
        set(_text_${_package} "${_stripped}")
      endif()
    endforeach()
    list(LENGTH _texts _count)
    set(_text "")
    foreach(_package IN LISTS _texts)
      if(_count GREATER 1)
        string(APPEND _text "Package ${_package}:\n\n")
      endif()
      string(APPEND _text "${_text_${_package}}\n\n")
    endforeach()
    string(STRIP "${_text}" _text)
    set(_file "texts/${_position}.txt")
    file(WRITE "${QV_LICENSES_OUT}/${_file}" "${_text}\n")
    string(REPLACE "\"" "\\\"" _name_json "${_name}")
    string(REPLACE "\"" "\\\"" _description_json "${_description}")
    string(JOIN "\", \"" _packages_json ${_versions})
    string(JSON _index SET "${_index}" ${_position}
      "{\"name\": \"${_name_json}\", \"description\": \"${_description_json}\", \"file\": \"${_file}\", \"packages\": [\"${_packages_json}\"]}")
    math(EXPR _position "${_position} + 1")
  endforeach()
  file(WRITE "${QV_LICENSES_OUT}/index.json" "${_index}\n")
  return()
endif()

# Adds the licence resource (":/licenses/...") to `target`, regenerated whenever this list or
# a copyright file changes.
function(qv_add_third_party_licenses target)
  qv_third_party_copyright_files(_copyrights)
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/third_party_licenses")
  set(_outputs "${_out}/index.json")
  list(LENGTH QV_THIRD_PARTY_COMPONENTS _count)
  math(EXPR _last "${_count} - 1")
  foreach(_position RANGE ${_last})
    list(APPEND _outputs "${_out}/texts/${_position}.txt")
  endforeach()
  add_custom_command(OUTPUT ${_outputs}
    COMMAND ${CMAKE_COMMAND} -DQV_LICENSES_OUT=${_out} -DQV_COPYRIGHT_DIR=${QV_COPYRIGHT_DIR}
      -P ${PROJECT_SOURCE_DIR}/cmake/third_party_licenses.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/third_party_licenses.cmake ${_copyrights}
    COMMENT "Gathering the licence texts of the third-party components"
    VERBATIM)
  set_source_files_properties(${_outputs} PROPERTIES GENERATED TRUE)
  qt_add_resources(${target} qv_third_party_licenses
    PREFIX "/licenses"
    BASE "${_out}"
    FILES ${_outputs})
endfunction()
