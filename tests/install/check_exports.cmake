# Checks that the shared library exports exactly the functions the public headers mark ZORCONV_API:
# nothing of the core's inside (tables, kernels, probe) leaks into its interface, and nothing public
# is missing. Run by ctest: cmake -DNM=... -DLIBRARY=... -DHEADERS="a.h;b.h" -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} cannot read ${LIBRARY}")
endif()

set(exported "")
string(REPLACE "\n" ";" lines "${symbols}")
foreach(line IN LISTS lines)
  # "address type name(arguments)": the name alone, without its arguments.
  if(line MATCHES "^[0-9a-f]+ [A-Za-z] ([^(]+)")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(public "")
foreach(h IN LISTS HEADERS)
  file(STRINGS ${h} text REGEX "^[^#]")  # declarations, not the macro's own definition
  string(REGEX MATCHALL "ZORCONV_API[^(;]*[ *&]([A-Za-z_][A-Za-z0-9_]*)\\(" decls "${text}")
  foreach(d IN LISTS decls)
    string(REGEX REPLACE ".*[ *&]([A-Za-z_][A-Za-z0-9_]*)\\($" "\\1" name "${d}")
    list(APPEND public ${name})
  endforeach()
endforeach()

list(REMOVE_DUPLICATES exported)
list(REMOVE_DUPLICATES public)
set(extra ${exported})
list(REMOVE_ITEM extra ${public})
set(missing ${public})
list(REMOVE_ITEM missing ${exported})
if(extra OR missing)
  message(FATAL_ERROR "${LIBRARY}:\n  exported but not public: ${extra}\n  public but not exported: ${missing}")
endif()
message(STATUS "${LIBRARY} exports the public functions and nothing else: ${public}")
