# SPDX-License-Identifier: Apache-2.0
# Checks that the library's layers and the host tools' folders depend on
# each other one way only, as the Layout table of README.md says: each row
# of a folder under src/ or tools/ names, in backquotes in its last column,
# the folders it stands on (`include/` is the public header). A file may
# include headers of its own folder and of the folders its row names,
# nothing else of the tree: what a named folder stands on in turn is not
# allowed through it, so that each row says everything its folder
# includes and a new include across layers shows in the table.
# Both #include "..." and #include <...> count: a path that begins with
# qzoutput/ is the public header, one that begins with tools/FOLDER/ (or
# tools/apps/PROGRAM/) is that tools folder, one whose first part is a
# layer of src/ is that layer; every other path is a system header. A
# folder with sources that the table does not name fails the check, so
# that the table stays the whole truth.
#
#   cmake -DREPOSITORY=<repository> -P check_layers.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED REPOSITORY)
  message(FATAL_ERROR "check_layers: REPOSITORY is not set")
endif()
set(readme "${REPOSITORY}/README.md")

# The list: the table rows of src/, tools/ and include/ folders.
file(STRINGS "${readme}" rows REGEX "^\\| `(src|tools|include)/")
set(folders)
foreach(row IN LISTS rows)
  string(REGEX MATCH "^\\| `([a-z_/.]+)`" path "${row}")
  set(folder "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "/$" "" folder "${folder}")
  if(folder MATCHES "^include")
    set(folder include)
  endif()
  string(REGEX REPLACE ".*\\|([^|]*)\\|[ ]*$" "\\1" last_cell "${row}")
  string(REGEX MATCHALL "`[a-z_/.]+`" below "${last_cell}")
  set(stands_on_${folder})
  foreach(entry IN LISTS below)
    string(REGEX REPLACE "^`(.*)`$" "\\1" entry "${entry}")
    string(REGEX REPLACE "/$" "" entry "${entry}")
    if(entry MATCHES "^include")
      set(entry include)
    endif()
    list(APPEND stands_on_${folder} "${entry}")
  endforeach()
  list(APPEND folders "${folder}")
endforeach()
if(NOT folders)
  message(FATAL_ERROR "check_layers: no row of src/ or tools/ in the Layout table of ${readme}")
endif()

set(faults)
# Every folder named below must have a row of its own.
foreach(folder IN LISTS folders)
  foreach(entry IN LISTS stands_on_${folder})
    if(NOT entry IN_LIST folders)
      list(APPEND faults "the row of ${folder} names ${entry}, which has no row of its own")
    endif()
  endforeach()
endforeach()

# What each folder may include: itself and the folders its row names.
foreach(folder IN LISTS folders)
  set(reach_${folder} ${folder} ${stands_on_${folder}})
endforeach()

# The layers of src/, by the first part of an include path.
set(src_layers)
foreach(folder IN LISTS folders)
  if(folder MATCHES "^src/([a-z_]+)$")
    list(APPEND src_layers "${CMAKE_MATCH_1}")
  endif()
endforeach()

# The folder a source or an included path belongs to ("" for a system
# header), in `result`.
function(folder_of_path path result)
  if(path MATCHES "^qzoutput/")
    set(${result} include PARENT_SCOPE)
  elseif(path MATCHES "^tools/apps/[a-z_]+/")
    string(REGEX MATCH "^tools/apps/[a-z_]+" folder "${path}")
    set(${result} "${folder}" PARENT_SCOPE)
  elseif(path MATCHES "^tools/[a-z_]+/")
    string(REGEX MATCH "^tools/[a-z_]+" folder "${path}")
    set(${result} "${folder}" PARENT_SCOPE)
  elseif(path MATCHES "^([a-z_]+)/" AND CMAKE_MATCH_1 IN_LIST src_layers)
    set(${result} "src/${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^(src|tests|bench|fuzz)/")
    set(${result} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${result} "" PARENT_SCOPE)
  endif()
endfunction()

set(files_checked 0)
file(GLOB_RECURSE sources RELATIVE "${REPOSITORY}"
  "${REPOSITORY}/src/*.h" "${REPOSITORY}/src/*.cpp" "${REPOSITORY}/src/*.c"
  "${REPOSITORY}/tools/*.h" "${REPOSITORY}/tools/*.cpp" "${REPOSITORY}/tools/*.c")
set(unknown)
foreach(source IN LISTS sources)
  if(source MATCHES "^src/([a-z_]+)/")
    set(folder "src/${CMAKE_MATCH_1}")
  elseif(source MATCHES "^tools/apps/[a-z_]+/")
    string(REGEX MATCH "^tools/apps/[a-z_]+" folder "${source}")
  elseif(source MATCHES "^tools/[a-z_]+/")
    string(REGEX MATCH "^tools/[a-z_]+" folder "${source}")
  else()
    list(APPEND faults "${source}: a source outside every folder of the Layout table")
    continue()
  endif()
  if(NOT folder IN_LIST folders)
    if(NOT folder IN_LIST unknown)
      list(APPEND unknown ${folder})
      list(APPEND faults "${folder}/ has sources but no row in the Layout table of README.md: add its row, with the folders it stands on")
    endif()
    continue()
  endif()
  math(EXPR files_checked "${files_checked} + 1")
  file(STRINGS "${REPOSITORY}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" included "${line}")
    folder_of_path("${included}" included_folder)
    if(included_folder STREQUAL "" OR included_folder IN_LIST reach_${folder})
      continue()
    endif()
    list(TRANSFORM stands_on_${folder} REPLACE "^include$" "include/ (the public header)" OUTPUT_VARIABLE shown)
    list(JOIN shown ", " allowed)
    if(allowed STREQUAL "")
      set(allowed "nothing")
    endif()
    list(APPEND faults "${source} includes ${included} (${included_folder}); ${folder} stands on ${allowed}")
  endforeach()
endforeach()

if(files_checked EQUAL 0)
  message(FATAL_ERROR "check_layers: no source file found under ${REPOSITORY}/src or ${REPOSITORY}/tools")
endif()
if(faults)
  list(JOIN faults "\n  " shown_faults)
  message(FATAL_ERROR "check_layers: against the layering of README.md:\n  ${shown_faults}")
endif()
list(LENGTH folders folder_count)
message(STATUS "check_layers: ${files_checked} files in ${folder_count} folders, every include names a folder its row names")
