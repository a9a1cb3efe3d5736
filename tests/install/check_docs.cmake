# Checks that `zorconv --help` and the manual page describe every command and option the tool
# accepts, and that both carry the release version. The accepted names are the literals the tool's
# sources compare the command and the arguments with.
# With GROFF, the page must also format without a single warning.
# cmake -DZORCONV=... -DMANPAGE=... -DSOURCES="a.cpp;b.cpp" -DVERSION=1.0.0 [-DGROFF=...] -P check_docs.cmake
execute_process(COMMAND ${ZORCONV} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zorconv --help failed (${rc})")
endif()
execute_process(COMMAND ${ZORCONV} --version OUTPUT_VARIABLE version RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT version MATCHES "^zorconv ${VERSION}\n")
  message(FATAL_ERROR "zorconv --version does not start with 'zorconv ${VERSION}': ${version}")
endif()

if(GROFF)
  execute_process(COMMAND ${GROFF} -t -man -ww -z -Tutf8 ${MANPAGE} ERROR_VARIABLE warnings RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR warnings)
    message(FATAL_ERROR "${MANPAGE} does not format cleanly:\n${warnings}")
  endif()
endif()

file(READ ${MANPAGE} man)
# roff writes a hyphen as \-
string(REPLACE "\\-" "-" man "${man}")
if(NOT man MATCHES "\n\\.TH ZORCONV 1 [^\n]*\"ZorConv ${VERSION}\"")
  message(FATAL_ERROR "${MANPAGE}: the .TH line does not name ZorConv ${VERSION}")
endif()

set(names "")
foreach(src IN LISTS SOURCES)
  file(READ ${src} text)
  string(REGEX MATCHALL "command == \"[a-z]+\"" cmds "${text}")
  string(REGEX MATCHALL "== \"--?[A-Za-z][A-Za-z0-9-]*\"" opts "${text}")
  foreach(m IN LISTS cmds opts)
    string(REGEX REPLACE ".*\"(.*)\"$" "\\1" name "${m}")
    list(APPEND names ${name})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
# Options that only the tests use (a lowered AVI switch point), kept out of the user's documentation.
list(REMOVE_ITEM names --avi-riff-limit)
if(NOT names)
  message(FATAL_ERROR "no command or option names found in ${SOURCES}")
endif()

set(missing "")
foreach(name IN LISTS names)
  # A whole word: --to must not be found inside --to-something.
  string(REGEX REPLACE "([.+*?^$()])" "\\\\\\1" pattern "${name}")
  set(pattern "(^|[^A-Za-z0-9-])${pattern}([^A-Za-z0-9-]|$)")
  if(NOT help MATCHES "${pattern}")
    list(APPEND missing "${name} (--help)")
  endif()
  if(NOT man MATCHES "${pattern}")
    list(APPEND missing "${name} (${MANPAGE})")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not described: ${missing}")
endif()
message(STATUS "--help and the manual page describe: ${names}")
