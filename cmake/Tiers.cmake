# The kit's tiers and the checks that keep them apart.

# retkit_tier(<name> <source>...): one tier of the kit, a shared library that
# links with no undefined symbols, so a tier that uses one above it (or one it
# does not list) fails to link instead of resolving at load time. The
# sanitizers' runtimes are left undefined in shared libraries by design.
function(retkit_tier name)
  add_library(${name} SHARED ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  if(NOT RETMAN_SANITIZE)
    target_link_options(${name} PRIVATE LINKER:--no-undefined)
  endif()
endfunction()

# retman_check_loads(<test> <target> LOADS <lib>... NEVER <lib>...): a test
# that reads the libraries the built <target> loads (the whole closure, as the
# dynamic loader resolves it) and fails when one of NEVER is among them or
# one of LOADS is not. LOADS keeps the check from passing on a closure it
# could not read.
function(retman_check_loads test target)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LOADS;NEVER")
  if(NOT RETMAN_TESTS)
    return()
  endif()
  add_test(NAME ${test}
    COMMAND ${CMAKE_COMMAND} "-DFILE=$<TARGET_FILE:${target}>" "-DLOADS=${arg_LOADS}" "-DNEVER=${arg_NEVER}"
            "-DDIRS=${CMAKE_LIBRARY_OUTPUT_DIRECTORY}" -P ${CMAKE_SOURCE_DIR}/cmake/CheckLoads.cmake)
endfunction()
