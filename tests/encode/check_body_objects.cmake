# SPDX-License-Identifier: Apache-2.0
# Fails when an object of the encoders' vector bodies (src/encode/x86/ and
# src/encode/arm/) defines a symbol that another object could bind to
# instead of its own copy: a weak or unique symbol (an inline function or
# template shared across objects), or a global one that is not one of that
# object's own bodies. Every function compiled for AVX2 or AVX-512 carries
# its own target attribute; this check shows that none of them, and none of
# the code they inline, leaves its object, so that the linker cannot keep a
# copy compiled for one instruction set in place of another's.
# The one exception: the program-counter thunks of 32-bit x86 position-
# independent code (__x86.get_pc_thunk.REG), which the compiler emits as a
# shared symbol in every object that needs one, always the same two
# instructions of the base instruction set.
#   cmake -DNM=nm -DOBJECTS="a.o;b.o" -P check_body_objects.cmake
set(failures "")
set(checked 0)
foreach(object IN LISTS OBJECTS)
  if(NOT object MATCHES "/encode/(x86|arm)/")
    continue()
  endif()
  if(object MATCHES "_avx512")
    set(own "Avx512")
  elseif(object MATCHES "_avx2")
    set(own "Avx2")
  elseif(object MATCHES "_sse2")
    set(own "Sse2")
  elseif(object MATCHES "_neon")
    set(own "Neon")
  else()
    string(APPEND failures "\n  ${object}: no instruction set in its name")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  execute_process(COMMAND ${NM} --defined-only ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* ([A-Za-z]) (.*)$")
      set(type ${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_2})
      if(name MATCHES "^__x86\\.get_pc_thunk\\.[a-z]+$")
        continue()
      endif()
      if(type MATCHES "^[WwVvu]$" OR (type MATCHES "^[A-Z]$" AND NOT name MATCHES "${own}"))
        string(APPEND failures "\n  ${object}: ${type} ${name}")
      endif()
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "vector body objects define symbols other objects could share:${failures}")
endif()
if(checked EQUAL 0)
  message(FATAL_ERROR "no vector body object among the objects given")
endif()
message(STATUS "${checked} vector body objects define only their own bodies")
