# Proves that rooms.cmake catches what it is there for, on a small tree written
# here under WORK (never on the real sources): an include of a room above, of a
# room on the same floor and of a program fail and are named; includes of rooms
# below pass; a file in a room without a floor fails.
#   cmake -DCHECK=<src/core/rooms.cmake> -DWORK=<build folder> -P rooms_planted.cmake
cmake_minimum_required(VERSION 3.21)

function(plant tree)
  file(REMOVE_RECURSE "${WORK}/${tree}")
  list(LENGTH ARGN n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARGN ${i} path)
    list(GET ARGN ${j} text)
    file(WRITE "${WORK}/${tree}/${path}" "${text}\n")
  endforeach()
endfunction()

# Runs the check on a planted tree; fails unless it passes or fails as expected
# and every expected text is in its message.
function(expect tree outcome)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${WORK}/${tree} -DNO_KNOWN_UPWARD=ON -P "${CHECK}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
  if(outcome STREQUAL "passes" AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${tree}: the check refused a tree with downward includes only:\n${said}")
  endif()
  if(outcome STREQUAL "fails" AND rc EQUAL 0)
    message(FATAL_ERROR "${tree}: the check passed a tree it should refuse")
  endif()
  foreach(text IN LISTS ARGN)
    string(FIND "${said}" "${text}" at)
    if(at LESS 0)
      message(FATAL_ERROR "${tree}: the check's message does not name \"${text}\":\n${said}")
    endif()
  endforeach()
endfunction()

set(base
  common/texts.h "#pragma once"
  data/database.h "#pragma once\n#include \"core/common/texts.h\""
  print/engine/page_items.h "#pragma once\n#include \"core/data/database.h\"\n#include \"core/print/text/wrap.h\""
  print/text/wrap.h "#pragma once"
  workspace/day.cpp "#include \"core/print/engine/page_items.h\"\n#include \"core/address/lookup.h\"\n#include \"day.h\""
  address/lookup.h "#pragma once\n#include <QString>")

plant(downward ${base})
expect(downward passes)

plant(upward ${base} data/planted.cpp "#include \"core/print/engine/page_items.h\"")
expect(upward fails "data/planted.cpp: core/print/engine/page_items.h (data, floor 2 -> print/engine, floor 4)")

plant(same_floor ${base} address/planted.cpp "  #  include \"core/print/text/wrap.h\"")
expect(same_floor fails "address/planted.cpp: core/print/text/wrap.h (address, floor 3 -> print/text, floor 3)")

plant(program ${base} common/planted.cpp "#include \"gui/shell/main_window.h\"")
expect(program fails "common/planted.cpp: gui/shell/main_window.h")

plant(no_floor ${base} attic/planted.cpp "#include \"core/common/texts.h\"")
expect(no_floor fails "attic/planted.cpp: room attic has no floor")

file(REMOVE_RECURSE "${WORK}")
