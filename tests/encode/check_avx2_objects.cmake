# Fails when an object compiled for AVX2 or AVX-512 defines a symbol that
# another object could bind to instead of its own copy: a weak or unique
# symbol (an inline function or template shared across objects), or a
# global one that is not one of that object's own bodies. The linker could
# otherwise keep the AVX2 or AVX-512 copy of shared code for the baseline
# bodies too.
#   cmake -DNM=nm -DOBJECTS="a.o;b.o" -P check_avx2_objects.cmake
set(failures "")
foreach(object IN LISTS OBJECTS)
  if(object MATCHES "_avx512")
    set(own "Avx512")
  elseif(object MATCHES "_avx2")
    set(own "Avx2")
  else()
    continue()
  endif()
  execute_process(COMMAND ${NM} --defined-only ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* ([A-Za-z]) (.*)$")
      set(type ${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_2})
      if(type MATCHES "^[WwVvu]$" OR (type MATCHES "^[A-Z]$" AND NOT name MATCHES "${own}"))
        string(APPEND failures "\n  ${object}: ${type} ${name}")
      endif()
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "AVX2 or AVX-512 objects define symbols other objects could share:${failures}")
endif()
message(STATUS "AVX2 and AVX-512 objects define only their own bodies")
