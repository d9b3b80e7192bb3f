# SPDX-License-Identifier: Apache-2.0
# Checks the shared library's dynamic symbol table and version texts.
#
#   cmake -DNM=<nm> -DLIBRARY=<path of the built library>
#         -DEXPECTED_PATH=<where the build must put it>
#         -DPROJECT_VERSION=<major.minor.patch> -P check_exports.cmake
#
# Passes when the library is where the build promises, its defined dynamic
# symbols are exactly the ten entry points (undefined imports are ignored),
# and the three version texts are in the binary. The output module's text
# carries the project version as "major,minor,patch" with two-digit minor
# and patch, then a three-digit build number.

set(entry_points
  OutputClose OutputComplete OutputFlush OutputFormFeed OutputInit
  OutputInitPart OutputInitTwo OutputOpen OutputProduce OutputProduceTwo)
set(version_texts
  "VORTANIX_QZVS_1,31,01,001"
  "VORTANIX_QZPARM_2,70,01,010")

foreach(required NM LIBRARY EXPECTED_PATH PROJECT_VERSION)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_exports: ${required} is not set")
  endif()
endforeach()

if(NOT LIBRARY STREQUAL EXPECTED_PATH)
  message(FATAL_ERROR "check_exports: the library is built as ${LIBRARY}, not ${EXPECTED_PATH}")
endif()
if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "check_exports: ${LIBRARY} does not exist")
endif()

execute_process(
  COMMAND ${NM} -D --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE symbol_table
  ERROR_VARIABLE nm_errors
  RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "check_exports: ${NM} -D failed (${nm_result}): ${nm_errors}")
endif()

# Each line is "<value> <type> <name>[@version]"; absolute symbols that
# name version nodes would also be listed here and count as exports.
set(exported)
string(REPLACE "\n" ";" symbol_lines "${symbol_table}")
foreach(symbol_line IN LISTS symbol_lines)
  if(symbol_line MATCHES "^[0-9a-fA-F]* *[A-Za-z] +([^ @]+)")
    list(APPEND exported "${CMAKE_MATCH_1}")
  elseif(NOT symbol_line STREQUAL "")
    message(FATAL_ERROR "check_exports: cannot read the nm line '${symbol_line}'")
  endif()
endforeach()
list(SORT exported)
list(REMOVE_DUPLICATES exported)

set(missing ${entry_points})
list(REMOVE_ITEM missing ${exported})
set(extra ${exported})
list(REMOVE_ITEM extra ${entry_points})
if(missing OR extra)
  message(FATAL_ERROR "check_exports: the dynamic symbol table of ${LIBRARY} differs from the "
                      "ten entry points.\n  missing: ${missing}\n  extra: ${extra}")
endif()

file(STRINGS "${LIBRARY}" found_texts REGEX "VORTANIX_")
string(REPLACE "." ";" version_parts "${PROJECT_VERSION}")
list(GET version_parts 0 major)
list(GET version_parts 1 minor)
list(GET version_parts 2 patch)
foreach(part minor patch)
  string(LENGTH "${${part}}" digits)
  if(digits LESS 2)
    set(${part} "0${${part}}")
  endif()
endforeach()
set(module_prefix "VORTANIX_QZOUTPUT_${major},${minor},${patch},")
set(module_text_found FALSE)
foreach(text IN LISTS found_texts)
  if(text MATCHES "^${module_prefix}[0-9][0-9][0-9]$")
    set(module_text_found TRUE)
  endif()
endforeach()
if(NOT module_text_found)
  message(FATAL_ERROR "check_exports: no output module version text ${module_prefix}NNN for version "
                      "${PROJECT_VERSION} in ${LIBRARY} (found: ${found_texts})")
endif()
foreach(text IN LISTS version_texts)
  list(FIND found_texts "${text}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "check_exports: the version text \"${text}\" is not in ${LIBRARY} "
                        "(found: ${found_texts})")
  endif()
endforeach()

list(LENGTH exported export_count)
message(STATUS "check_exports: ${export_count} entry points exported, version texts present")
