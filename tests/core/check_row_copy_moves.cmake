# cmake -DOBJDUMP=... -DOBJECTS="a.o;b.o" -P check_row_copy_moves.cmake
# Fails when the row copy kernels' objects use a vector register or call a library copy: their
# moves must stay the 1-, 2-, 4- and (MMX) 8-byte moves they are written with.
if(NOT OBJECTS)
  message(FATAL_ERROR "no row copy objects given")
endif()
foreach(obj IN LISTS OBJECTS)
  execute_process(COMMAND ${OBJDUMP} -dr --no-show-raw-insn ${obj} OUTPUT_VARIABLE dis RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT dis MATCHES "CopyRow|CopyTail")
    message(FATAL_ERROR "${OBJDUMP} cannot disassemble ${obj}")
  endif()
  string(REGEX MATCHALL "[^\n]*(%[xyz]mm[0-9]|mem(cpy|move))[^\n]*" bad "${dis}")
  if(bad)
    list(JOIN bad "\n" lines)
    message(FATAL_ERROR "${obj} moves data in a way the row copy kernels must not:\n${lines}")
  endif()
  message(STATUS "${obj}: no vector register, no library copy")
endforeach()
