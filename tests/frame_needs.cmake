# SPDX-License-Identifier: MIT
# What an export needs of the calling thread: the stack below the stack
# pointer at the call, and x87 registers.  The figures are the README's, read
# from its table for this target, and checked in the code (the frames along
# every call chain, the x87 instructions on every path) and in calls (every
# export on a stack of exactly that size with a guard region below it, and
# with the caller's x87 registers in use).  For the library on its own
# runtime, unsanitized: the figures are of that code.
if(CORVASA_SANITIZE OR NOT CORVASA_MATH_RUNTIME STREQUAL "builtin")
  return()
endif()

if(WIN32)
  math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
  set(target_row "${bits}-bit Windows")
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(target_row "x86-64 Linux")
else()
  set(target_row "i386 Linux")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
file(STRINGS ${PROJECT_SOURCE_DIR}/README.md rows REGEX "^\\| ${target_row} ")
string(REGEX MATCH "\\| ([0-9]+) bytes \\| ([0-9]+) \\|$" figures "${rows}")
if(NOT figures)
  message(WARNING "README.md states no stack and x87 needs for ${target_row}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/needs_unstated.cmake
    "message(FATAL_ERROR \"README.md states no stack and x87 needs for ${target_row}\")\n")
  add_test(NAME frame_needs.stated COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_BINARY_DIR}/needs_unstated.cmake)
  return()
endif()
set(stack_bytes ${CMAKE_MATCH_1})
set(x87_registers ${CMAKE_MATCH_2})

set(check_options -Wall -Wextra -frounding-math -ffp-contract=off $<$<EQUAL:${CMAKE_SIZEOF_VOID_P},4>:-ffloat-store>)
add_executable(corvasa_stack_budget_check stack_budget_check.c)
add_executable(corvasa_x87_stack_check x87_stack_check.c)
foreach(check corvasa_stack_budget_check corvasa_x87_stack_check)
  target_include_directories(${check} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${check} PRIVATE ${check_options})
  target_link_libraries(${check} PRIVATE Corvasa::corvasa $<$<NOT:$<BOOL:${WIN32}>>:m>)
endforeach()

set(wine_tests)
# Python by its path: CMake would run the imported Python3::Interpreter under
# the cross-compiling emulator, and Wine runs a Linux program detached, with
# exit status 0 whatever it returns.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The stack: the deepest chain of frames GCC gives for the objects, and
# every export on its deepest paths with exactly that much stack.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_test(NAME stack.deepest_chain_in_code
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/stack_usage_check.py ${stack_bytes}
            $<TARGET_OBJECTS:corvasa_runtime> $<TARGET_OBJECTS:corvasa> COMMAND_EXPAND_LISTS)
endif()
add_test(NAME stack.exports_on_guarded_stack
  COMMAND corvasa_stack_budget_check ${stack_bytes} ${CMAKE_CURRENT_SOURCE_DIR}/data/hard-cases)
set_tests_properties(stack.exports_on_guarded_stack PROPERTIES TIMEOUT 600)
list(APPEND wine_tests stack.exports_on_guarded_stack)

# The x87 registers: the deepest x87 stack on any path in the code, and
# every export with k registers in use at the call: it returns, and up to
# 8 - the stated figure it returns what it does on an empty stack.  A hang
# (a loop that never ends) fails on the timeout.
add_test(NAME x87.registers_in_code
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/x87_registers_check.py ${CMAKE_OBJDUMP}
          $<TARGET_FILE:corvasa> ${x87_registers})
foreach(k RANGE 1 7)
  add_test(NAME x87.caller_registers_in_use.${k} COMMAND corvasa_x87_stack_check ${k} ${x87_registers})
  set_tests_properties(x87.caller_registers_in_use.${k} PROPERTIES TIMEOUT 60)
  list(APPEND wine_tests x87.caller_registers_in_use.${k})
endforeach()

if(WIN32)
  set_tests_properties(${wine_tests} PROPERTIES FIXTURES_REQUIRED wine)
endif()
