# The QML modules of the application. A folder under src/ with a CMakeLists.txt is one module:
# a static library with the C++ types and the QML files of that folder (and its subfolders),
# over the logic library `telvano`. Its CMakeLists.txt is one call:
#
#   qv_add_qml_module(URI Telvano.Login)
#
# The target is named after the URI (telvano_login; telvano_root for the root module); a feature module links the kit
# (Telvano.Ui) unless it is the kit. Every module's plugin is imported once into the programs
# that show views, through the object library `qv_qml_imports` (see qv_finish_qml_modules).

# Qt 6.4's QML compiler turns bindings into C++ that reads an enumeration property of a
# value type wrongly (a stale value and "TypeError: Type error"), and the controllers' states
# are value types: the views' files are compiled to byte code only, which reads them right.
function(qv_qml_bytecode_only target)
  set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_ARGUMENTS "--only-bytecode")
endfunction()

# The target of the module `uri`: telvano_login for Telvano.Login, telvano_root for Telvano.
function(qv_qml_module_target uri out)
  string(TOLOWER "${uri}" _lower)
  string(REPLACE "." "_" _target "${_lower}")
  if(_target STREQUAL "telvano")
    set(_target telvano_root) # `telvano` is the logic library
  endif()
  set(${out} ${_target} PARENT_SCOPE)
endfunction()

# Reads the URI of each module folder's module before any is declared: a module's C++ types
# name types of the modules it links (a property of a controller type of another module), and
# the module declares those modules as its dependencies, whichever folder comes first.
function(qv_read_qml_module_uris)
  foreach(_dir IN LISTS ARGN)
    file(READ ${_dir}/CMakeLists.txt _text)
    if(_text MATCHES "qv_add_qml_module\\([ \t\r\n]*URI[ \t\r\n]+([A-Za-z0-9_.]+)")
      set(_uri ${CMAKE_MATCH_1})
      qv_qml_module_target(${_uri} _target)
      set_property(GLOBAL PROPERTY QV_QML_URI_OF_${_target} ${_uri})
    endif()
  endforeach()
endfunction()

function(qv_add_qml_module)
  cmake_parse_arguments(ARG "" "URI" "LINKS;IMPORTS" ${ARGN})
  qv_qml_module_target(${ARG_URI} _target)
  string(REPLACE "." "" _class "${ARG_URI}")
  string(REPLACE "." "/" _path "${ARG_URI}")

  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE _qml CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*.qml ${CMAKE_CURRENT_SOURCE_DIR}/*.js)

  set(_links telvano ${ARG_LINKS})
  set(_imports QtQuick ${ARG_IMPORTS})
  # The linked modules are the module's dependencies (its qmldir's "depends"): qmllint then
  # knows the types of theirs that this module's types name.
  set(_depends "")
  foreach(_link IN LISTS ARG_LINKS)
    get_property(_uri GLOBAL PROPERTY QV_QML_URI_OF_${_link})
    if(_uri)
      list(APPEND _depends ${_uri})
    endif()
  endforeach()
  if(NOT ARG_URI STREQUAL "Telvano.Ui")
    list(APPEND _links telvano_ui)
    list(APPEND _imports Telvano.Ui)
  endif()

  qt_add_library(${_target} STATIC)
  qt_add_qml_module(${_target}
    URI ${ARG_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    CLASS_NAME ${_class}Plugin
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${_path}
    IMPORTS ${_imports}
    DEPENDENCIES ${_depends}
    SOURCES ${_sources}
    QML_FILES ${_qml})
  qv_qml_bytecode_only(${_target})
  target_link_libraries(${_target} PUBLIC ${_links})
  target_include_directories(${_target} PUBLIC ${PROJECT_SOURCE_DIR}/src)

  # Qt 6.4's type registration includes each registered header by its file name alone:
  # the module's own folders that hold such headers go on its private include path.
  set(_dirs "")
  foreach(_source IN LISTS _sources)
    if(_source MATCHES "\\.h$")
      file(STRINGS ${_source} _marks REGEX "QML_(ELEMENT|NAMED_ELEMENT|SINGLETON|ANONYMOUS|VALUE_TYPE|FOREIGN)")
      if(_marks)
        get_filename_component(_dir ${_source} DIRECTORY)
        list(APPEND _dirs ${_dir})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _dirs)
  target_include_directories(${_target} PRIVATE ${_dirs})

  set_property(GLOBAL APPEND PROPERTY QV_QML_MODULE_TARGETS ${_target})
  set_property(GLOBAL APPEND PROPERTY QV_QML_PLUGIN_TARGETS ${_target}plugin)
  set_property(GLOBAL APPEND PROPERTY QV_QML_PLUGIN_CLASSES ${_class}Plugin)
  set(QV_QML_TARGET ${_target} PARENT_SCOPE)
endfunction()

# After every module is declared: the interface library `telvano_views` carries every module
# with its plugin, and a small generated source that imports each plugin into the program that
# links it (the application, the tests, the benchmarks).
function(qv_finish_qml_modules)
  get_property(_modules GLOBAL PROPERTY QV_QML_MODULE_TARGETS)
  get_property(_plugins GLOBAL PROPERTY QV_QML_PLUGIN_TARGETS)
  get_property(_classes GLOBAL PROPERTY QV_QML_PLUGIN_CLASSES)
  set(_lines "// Generated: imports the plugin of every QML module of the application.\n")
  string(APPEND _lines "#include <QtQml/qqmlextensionplugin.h>\n")
  foreach(_class IN LISTS _classes)
    string(APPEND _lines "Q_IMPORT_QML_PLUGIN(${_class})\n")
  endforeach()
  set(_file ${CMAKE_BINARY_DIR}/generated/qml_plugin_imports.cpp)
  file(CONFIGURE OUTPUT ${_file} CONTENT "${_lines}")
  add_library(telvano_views INTERFACE)
  target_sources(telvano_views INTERFACE ${_file})
  target_link_libraries(telvano_views INTERFACE ${_modules} ${_plugins})
endfunction()
