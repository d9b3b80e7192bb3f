# Checks that the library's layers depend on each other one way only: every
# "layer/file.h" a file under src/ includes belongs to its own layer or to a
# layer it may stand on.
#
#   cmake -DSOURCE_ROOT=<repository>/src -P check_layers.cmake
#
#   api    -> job, band, stream, core, modes
#   job    -> core, modes
#   band   -> stream, encode, core, modes
#   stream -> core, modes
#   core   -> modes
#   modes  -> (the public header only)
#   encode -> nothing of the tree

set(allowed_api job band stream core modes)
set(allowed_job core modes)
set(allowed_band stream encode core modes)
set(allowed_stream core modes)
set(allowed_core modes)
set(allowed_modes)
set(allowed_encode)
set(layers api job band stream core modes encode)

if(NOT DEFINED SOURCE_ROOT)
  message(FATAL_ERROR "check_layers: SOURCE_ROOT is not set")
endif()

set(faults)
set(files_checked 0)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources "${SOURCE_ROOT}/${layer}/*.h" "${SOURCE_ROOT}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    math(EXPR files_checked "${files_checked} + 1")
    file(STRINGS "${source}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
      string(REGEX MATCH "^[a-z_]+/" included_layer "${included}")
      string(REPLACE "/" "" included_layer "${included_layer}")
      if(included_layer STREQUAL layer)
        continue()
      endif()
      list(FIND allowed_${layer} "${included_layer}" position)
      if(position EQUAL -1)
        file(RELATIVE_PATH shown "${SOURCE_ROOT}" "${source}")
        list(APPEND faults "${shown} includes \"${included}\" (${layer} may include: ${allowed_${layer}})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(files_checked EQUAL 0)
  message(FATAL_ERROR "check_layers: no source file found under ${SOURCE_ROOT}")
endif()
if(faults)
  list(JOIN faults "\n  " shown_faults)
  message(FATAL_ERROR "check_layers: includes against the layering:\n  ${shown_faults}")
endif()
message(STATUS "check_layers: ${files_checked} files, every include points down")
