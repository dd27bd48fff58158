# The test headers.exports: what the include path of a target that links one
# library of ours lets it include (cmake/exported_headers_check.cmake runs it).
#  - No compile command of the build has a folder of the source tree on its
#    include path: the tree's headers are reached through the link farms only.
#  - Every header a library exports can be included by a target that links
#    that library alone: what its headers include comes with the library's
#    PUBLIC links (the GTK toolkit's web view headers need WebKit linked
#    PUBLIC, not PRIVATE).
#  - The cases below, which no link of the library brings: its internal
#    headers, its neighbours in a shared folder, what it links PRIVATE.
#    "LIBRARY HEADER": a target that links only LIBRARY cannot include HEADER.
#    A case whose library this build lacks (the GTK toolkit in a unit-only
#    build) is left out.
set(unreachable_cases
  # internal headers and a subfolder's library
  "telvoro_resolve resolve/resolve_internal.h"
  "telvoro_web web/web_request_internal.h"
  "telvoro_web web/testing/loopback_server.h"
  # libraries further down see nothing above them
  "telvoro_text web/web_request.h"
  "telvoro_shell_data shell/browser/origin.h"
  # linked PRIVATE: the resolver fetches with the web, the logic resolves, the
  # browser rules look up data, which lie where the configuration says; their
  # users see none of it
  "telvoro_resolve web/web_request.h"
  "telvoro_shell_data telvoro/config.h"
  "telvoro_shell_logic resolve/resolve.h"
  "telvoro_browser shell/data_dirs.h"
  # neighbours in shell/
  "telvoro_shell_logic shell/fake_toolkit.h"
  "telvoro_shell_logic shell/services.h"
  "telvoro_shell_fake shell/main_window.h"
  "telvoro_shell_toolkit shell/forms.h"
  # the GTK toolkit and the logic meet only at the toolkit interface
  "telvoro_shell_gtk resolve/resolve_internal.h"
  "telvoro_shell_gtk shell/main_window.h"
  "telvoro_shell_gtk shell/services.h"
  "telvoro_shell_gtk shell/browser/player_deck.h"
  "telvoro_shell_logic shell/gtk/gtk_toolkit.h")

set(check_dir ${CMAKE_BINARY_DIR}/exports-check)
get_property(exporting GLOBAL PROPERTY TELVORO_EXPORTING_TARGETS)
set(probed)
set(cases)
foreach(case IN LISTS unreachable_cases)
  string(REGEX REPLACE " .*" "" library "${case}")
  if(TARGET ${library})
    list(APPEND cases "${case}")
    list(APPEND probed ${library})
  endif()
endforeach()
list(APPEND probed ${exporting})
list(REMOVE_DUPLICATES probed)
# The include path a target linking only LIBRARY gets, as CMake works it out
# from the library's PUBLIC side and its links'.
foreach(library IN LISTS probed)
  set(dirs "$<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>")
  file(GENERATE OUTPUT ${check_dir}/${library}.flags
       CONTENT "$<$<BOOL:${dirs}>:\"-I$<JOIN:${dirs},\"\n\"-I>\"\n>")
endforeach()
string(REPLACE ";" "\n" exporting_lines "${exporting}")
file(WRITE ${check_dir}/exporting.txt "${exporting_lines}\n")
string(REPLACE ";" "\n" case_lines "${cases}")
file(WRITE ${check_dir}/unreachable.txt "${case_lines}\n")

add_test(NAME headers.exports
         COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DSTANDARD=${CMAKE_CXX20_STANDARD_COMPILE_OPTION}
                 -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBINARY_DIR=${CMAKE_BINARY_DIR}
                 -P ${CMAKE_CURRENT_LIST_DIR}/exported_headers_check.cmake)
set_tests_properties(headers.exports PROPERTIES LABELS unit TIMEOUT 120)
