cmake_policy(SET CMP0057 NEW)
# cmake -DFILE=<binary> -DLOADS=<names> -DNEVER=<names> -DDIRS=<dirs> -P CheckLoads.cmake
# Fails when the binary's runtime closure holds a library named in NEVER or
# lacks one named in LOADS (names without "lib" and ".so", e.g. retkit_ui).
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES ${FILE}
  DIRECTORIES ${DIRS}
  RESOLVED_DEPENDENCIES_VAR resolved
  UNRESOLVED_DEPENDENCIES_VAR unresolved)
set(loaded)
foreach(path IN LISTS resolved unresolved)
  get_filename_component(so ${path} NAME)
  string(REGEX REPLACE "^lib" "" so "${so}")
  string(REGEX REPLACE "\\.so.*$" "" so "${so}")
  list(APPEND loaded ${so})
endforeach()
get_filename_component(bin ${FILE} NAME)
set(faults)
foreach(lib IN LISTS NEVER)
  if(lib IN_LIST loaded)
    list(APPEND faults "${bin} loads lib${lib}.so")
  endif()
endforeach()
foreach(lib IN LISTS LOADS)
  if(NOT lib IN_LIST loaded)
    list(APPEND faults "${bin} does not load lib${lib}.so")
  endif()
endforeach()
if(faults)
  list(JOIN loaded " " all)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Tier check:\n  ${text}\nIt loads: ${all}")
endif()
list(LENGTH loaded n)
message(STATUS "${bin}: ${n} libraries, none of: ${NEVER}")
