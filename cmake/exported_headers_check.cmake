# Runs the test headers.exports; cmake/exported_headers_test.cmake says what
# it checks and why, and writes what this reads into BINARY_DIR/exports-check.
#   cmake -DCXX=<compiler> -DSTANDARD=<-std option> -DSOURCE_DIR=<tree> -DBINARY_DIR=<build> \
#         -P exported_headers_check.cmake
# A header counts as reachable when the preprocessor, given the include path of
# a target that links the library, gets through a file that includes it.

set(check_dir ${BINARY_DIR}/exports-check)
set(failures 0)
function(fail text)
  message("FAILED: ${text}")
  math(EXPR failures "${failures} + 1")
  set(failures ${failures} PARENT_SCOPE)
endfunction()

# Sets `outcome` to found, missing (the header itself is not found), or the
# compiler's complaint about anything else.
function(probe library header)
  string(MAKE_C_IDENTIFIER "${library}/${header}" name)
  set(source ${check_dir}/probes/${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} ${STANDARD} -E -o /dev/null @${check_dir}/${library}.flags ${source}
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  string(FIND "${errors}" "${header}: No such file" gcc_missing)   # GCC's words
  string(FIND "${errors}" "'${header}' file not found" clang_missing)
  if(result EQUAL 0)
    set(outcome found PARENT_SCOPE)
  elseif(gcc_missing GREATER_EQUAL 0 OR clang_missing GREATER_EQUAL 0)
    set(outcome missing PARENT_SCOPE)
  else()
    set(outcome "${errors}" PARENT_SCOPE)
  endif()
endfunction()

# No folder of the source tree on an include path (the build folder may lie in the tree).
file(READ ${BINARY_DIR}/compile_commands.json commands)
string(REGEX MATCHALL "(-I|-isystem |-iquote )[^ \"]+" options "${commands}")
list(REMOVE_DUPLICATES options)
foreach(option IN LISTS options)
  string(REGEX REPLACE "^-(I|isystem |iquote )" "" dir "${option}")
  cmake_path(IS_PREFIX SOURCE_DIR "${dir}" NORMALIZE in_tree)
  cmake_path(IS_PREFIX BINARY_DIR "${dir}" NORMALIZE in_build)
  if(in_tree AND NOT in_build)
    fail("a compile command has ${dir}, a folder of the source tree, on its include path")
  endif()
endforeach()
list(LENGTH options dirs)

# Every exported header comes with what it includes.
file(STRINGS ${check_dir}/exporting.txt exporting)
set(exported 0)
foreach(library IN LISTS exporting)
  file(GLOB_RECURSE headers LIST_DIRECTORIES false RELATIVE ${BINARY_DIR}/exports/${library}
       ${BINARY_DIR}/exports/${library}/*)
  foreach(header IN LISTS headers)
    probe(${library} ${header})
    math(EXPR exported "${exported} + 1")
    if(NOT outcome STREQUAL "found")
      fail("${library} exports ${header}, but a target that links only ${library} cannot include it:\n${outcome}")
    endif()
  endforeach()
endforeach()

# What no link of the library brings stays out of reach.
file(STRINGS ${check_dir}/unreachable.txt cases)
list(LENGTH cases unreachable)
foreach(case IN LISTS cases)
  string(REPLACE " " ";" case "${case}")
  list(GET case 0 library)
  list(GET case 1 header)
  probe(${library} ${header})
  if(outcome STREQUAL "found")
    fail("a target that links only ${library} can include ${header}")
  elseif(NOT outcome STREQUAL "missing")
    fail("${library} with ${header}: the preprocessor failed for another reason:\n${outcome}")
  endif()
endforeach()

message("${dirs} include folders of the compile commands, ${exported} exported headers, "
        "${unreachable} unreachable ones checked")
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} failed")
endif()
