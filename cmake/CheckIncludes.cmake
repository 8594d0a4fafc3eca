# cmake -DSRC=<src folder> -P CheckIncludes.cmake
# The kit's tiers as the sources see them: each folder includes only its own
# tier and those below, so what the linker cannot see (inline code, constants
# in headers) keeps to the same one-way graph. A rule is
#   folder | include roots it may use | subfolder it leaves out
# retman-cli (server/net/cli) is a client of the wire and may use kit/net.
set(rules
  "kit/data|kit/data|"
  "kit/rpc|kit/rpc,kit/data|"
  "kit/net|kit/net,kit/rpc,kit/data|"
  "server|server,kit/rpc,kit/data|server/net/cli")

set(faults)
foreach(rule IN LISTS rules)
  string(REGEX MATCH "^[^|]*" folder "${rule}")
  string(REGEX REPLACE "^[^|]*\\|([^|]*)\\|.*$" "\\1" allowed "${rule}")
  string(REGEX REPLACE "^.*\\|" "" skip "${rule}")
  string(REPLACE "," ";" allowed "${allowed}")
  file(GLOB_RECURSE files ${SRC}/${folder}/*.h ${SRC}/${folder}/*.cpp)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel ${SRC} ${f})
    if(skip AND rel MATCHES "^${skip}/")
      continue()
    endif()
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" inc "${line}")
      set(ok FALSE)
      if(NOT inc MATCHES "/")
        set(ok TRUE)  # beside the file itself
      endif()
      foreach(root IN LISTS allowed)
        if(inc MATCHES "^${root}/")
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        list(JOIN allowed ", " roots)
        list(APPEND faults "${rel}: ${inc} (${folder} may include ${roots})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes across the kit's tiers:\n  ${text}")
endif()
