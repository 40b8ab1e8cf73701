# The rooms of the core and their floors. A room is a folder of src/core (below
# print: print/<folder>). A file includes its own room and rooms on lower floors
# only; two rooms on one floor never include each other, and nothing in core
# includes gui, cli or app. The build runs this before it compiles the core;
# the tests run it too (ctest -R core_rooms).
#   cmake -DROOT=<src/core> -P rooms.cmake
cmake_minimum_required(VERSION 3.21)
set(FLOOR_common 1)
set(FLOOR_barcode 1)
set(FLOOR_data 2)
set(FLOOR_address 3)
set(FLOOR_office 3)
set(FLOOR_shell 3)
set(FLOOR_transmit 3)
set(FLOOR_print/text 3)
set(FLOOR_masterdata 4)
set(FLOOR_import 4)
set(FLOOR_print/engine 4)
set(FLOOR_print/layouts 5)
set(FLOOR_print/dispatch 6)
set(FLOOR_print/preview 6)
set(FLOOR_print/printer 6)
set(FLOOR_workspace 7)
set(FLOOR_print/documents 7)

# Includes that still go up, as file|include, while the code they use moves
# down. An entry is passed over while the include exists; one that no longer
# matches an include is an error, so the list only shrinks.
if(NOT NO_KNOWN_UPWARD)
  set(KNOWN_UPWARD
    office/docx_merge.cpp|core/print/engine/code128.h
    print/text/text_wrap.cpp|core/print/engine/fonts.h
    print/layouts/form_texts.h|core/print/dispatch/print_records.h
    print/layouts/layout_table.h|core/print/dispatch/print_records.h
    print/layouts/layout_table.cpp|core/print/dispatch/print_modes.h
    print/layouts/cod_notes.cpp|core/print/dispatch/print_modes.h
    print/layouts/cod_notes.cpp|core/print/dispatch/cod_check.h
    print/layouts/international_forms.cpp|core/print/dispatch/print_modes.h
    office/envelope_merge.h|core/print/dispatch/print_dispatch.h
    office/statement_source.cpp|core/print/dispatch/dm_print_source.h
    office/template_list.cpp|core/print/dispatch/dm_print_source.h
    office/template_list.cpp|core/print/dispatch/print_modes.h)
endif()

if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "rooms.cmake: give the core folder as -DROOT=…")
endif()

# The room of a path below ROOT.
function(room_of path out)
  string(REPLACE "/" ";" parts "${path}")
  list(LENGTH parts n)
  list(GET parts 0 room)
  if(room STREQUAL "print" AND n GREATER 2)
    list(GET parts 1 sub)
    set(room "print/${sub}")
  endif()
  set(${out} "${room}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/*.cpp" "${ROOT}/*.h")
list(SORT files)
set(offences "")
set(seen "")
foreach(rel IN LISTS files)
  room_of("${rel}" room)
  if(NOT DEFINED "FLOOR_${room}")
    list(APPEND offences "${rel}: room ${room} has no floor: add it to rooms.cmake")
    continue()
  endif()
  set(floor "${FLOOR_${room}}")
  file(STRINGS "${ROOT}/${rel}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](core|gui|cli|app)/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" inc "${line}")
    if(inc MATCHES "^(gui|cli|app)/")
      list(APPEND offences "${rel}: ${inc} (core includes no program)")
      continue()
    endif()
    string(REGEX REPLACE "^core/" "" target "${inc}")
    room_of("${target}" to)
    if(to STREQUAL room)
      continue()
    endif()
    if(NOT DEFINED "FLOOR_${to}")
      list(APPEND offences "${rel}: ${inc} (room ${to} has no floor)")
      continue()
    endif()
    set(to_floor "${FLOOR_${to}}")
    if(NOT to_floor LESS floor)
      if("${rel}|${inc}" IN_LIST KNOWN_UPWARD)
        list(APPEND seen "${rel}|${inc}")
        continue()
      endif()
      list(APPEND offences "${rel}: ${inc} (${room}, floor ${floor} -> ${to}, floor ${to_floor})")
    endif()
  endforeach()
endforeach()

foreach(known IN LISTS KNOWN_UPWARD)
  if(NOT known IN_LIST seen)
    list(APPEND offences "${known}: no longer included: delete it from KNOWN_UPWARD in rooms.cmake")
  endif()
endforeach()

if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "core rooms include rooms above them:\n${text}")
endif()
