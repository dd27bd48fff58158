# What a target's include path shows of the tree: the headers of the code it
# is built from, and through its links those of the libraries it links; never
# the whole tree. A header that a target includes without linking its library
# is then a compile error, rather than an undefined symbol later or a layer
# quietly crossed.
#
#   telvoro_export_headers(<target> [FOLDER <dir>...] [HEADERS <header>...])
#
# FOLDER: every <dir>/*.h (not its subfolders), for a target that has its
# folder to itself. HEADERS: these headers, for targets that share a folder.
# Paths are relative to the current source folder, or absolute; all lie in the
# project. One call per target.
#
# The headers are reached through link farms, symbolic links made when the
# build is configured, under the path the code includes them by, from the
# project root ("text/text.h"):
#   exports/<target>/            the target's own headers: PUBLIC (INTERFACE
#                                for an interface library), so what links the
#                                target sees them;
#   exports/<target>_internals/  its *_internal.h: PRIVATE, the pieces its own
#                                sources share and its tests and fuzz targets
#                                check on their own. Those link the INTERFACE
#                                library <target>_internals, made here, which
#                                brings them and the target; other libraries
#                                do not.
# An executable exports nothing: all its headers are internal, for its sources only.
function(telvoro_export_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDER;HEADERS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "telvoro_export_headers(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(headers ${arg_HEADERS})
  foreach(folder IN LISTS arg_FOLDER)
    cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB found CONFIGURE_DEPENDS ${folder}/*.h)
    if(NOT found)
      message(FATAL_ERROR "telvoro_export_headers(${target}): no headers in ${folder}")
    endif()
    list(APPEND headers ${found})
  endforeach()

  get_target_property(type ${target} TYPE)
  set(public_farm ${CMAKE_BINARY_DIR}/exports/${target})
  set(internal_farm ${CMAKE_BINARY_DIR}/exports/${target}_internals)
  # Made anew at every configuration: a header removed or renamed leaves no link behind.
  file(REMOVE_RECURSE ${public_farm} ${internal_farm})
  set(has_public OFF)
  set(has_internal OFF)
  foreach(header IN LISTS headers)
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${header} in_project)
    if(NOT in_project OR NOT EXISTS ${header})
      message(FATAL_ERROR "telvoro_export_headers(${target}): ${header} is not a header of the project")
    endif()
    cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE included_as)
    if(type STREQUAL "EXECUTABLE" OR included_as MATCHES "_internal\\.h$")
      set(farm ${internal_farm})
      set(has_internal ON)
    else()
      set(farm ${public_farm})
      set(has_public ON)
    endif()
    cmake_path(GET included_as PARENT_PATH folder)
    file(MAKE_DIRECTORY ${farm}/${folder})
    file(CREATE_LINK ${header} ${farm}/${included_as} SYMBOLIC)
  endforeach()

  if(type STREQUAL "INTERFACE_LIBRARY")
    set(exported INTERFACE)
  else()
    set(exported PUBLIC)
  endif()
  # TELVORO_EXPORTING_TARGETS: what the test headers.exports includes every
  # exported header through (cmake/exported_headers_test.cmake).
  if(has_public)
    target_include_directories(${target} ${exported} ${public_farm})
    set_property(GLOBAL APPEND PROPERTY TELVORO_EXPORTING_TARGETS ${target})
  endif()
  if(has_internal)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${target} PRIVATE ${internal_farm})
    endif()
    if(NOT type STREQUAL "EXECUTABLE")
      add_library(${target}_internals INTERFACE)
      target_include_directories(${target}_internals INTERFACE ${internal_farm})
      target_link_libraries(${target}_internals INTERFACE ${target})
      set_property(GLOBAL APPEND PROPERTY TELVORO_EXPORTING_TARGETS ${target}_internals)
    endif()
  endif()
endfunction()
