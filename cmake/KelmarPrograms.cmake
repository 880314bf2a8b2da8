# The programs that tests start, each with the Debian package that brings it, read from the table
# in scripts/setup, the one list of them. A test that needs one that is missing fails naming its
# package; tests/support/required_programs.h checks C++ tests' programs against it when they
# compile.
execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/setup --programs
  OUTPUT_VARIABLE kelmar_program_table RESULT_VARIABLE kelmar_program_result OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT kelmar_program_result EQUAL 0)
  message(FATAL_ERROR "scripts/setup --programs failed: ${kelmar_program_result}")
endif()
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/setup)
string(REPLACE "\n" ";" kelmar_program_rows "${kelmar_program_table}")

set(kelmar_program_entries "")
foreach(row IN LISTS kelmar_program_rows)
  string(REPLACE " " ";" pair "${row}")
  list(GET pair 0 program)
  list(GET pair 1 package)
  set(KELMAR_PACKAGE_OF_${program} ${package})
  string(APPEND kelmar_program_entries "    { \"${program}\", \"${package}\" },\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/setup_programs.h CONTENT
"#pragma once

#include <string_view>

// Made by the build from the table in scripts/setup: the programs tests start, and the Debian
// package of each.
struct SetupProgram {
    std::string_view program;
    std::string_view package;
};

inline constexpr SetupProgram kSetupPrograms[] = {
@kelmar_program_entries@};
" @ONLY)

# The message for programs that are missing: each with its package.
function(kelmar_missing_programs_message var)
  set(parts "")
  foreach(program IN LISTS ARGN)
    if(NOT DEFINED KELMAR_PACKAGE_OF_${program})
      message(FATAL_ERROR "${program} is not in the table of scripts/setup: add it there")
    endif()
    list(APPEND parts "${program} (Debian package ${KELMAR_PACKAGE_OF_${program}})")
  endforeach()
  list(JOIN parts ", " joined)
  set(${var} "needs ${joined}, which scripts/setup installs" PARENT_SCOPE)
endfunction()

# kelmar_failing_test(<name> <label> <message>): a test that fails saying <message>, registered
# in place of tests that cannot be built or run here.
function(kelmar_failing_test name label message)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} "-DMESSAGE=${message}" -P ${CMAKE_SOURCE_DIR}/cmake/fail_with_message.cmake)
  set_tests_properties(${name} PROPERTIES LABELS ${label})
endfunction()

# kelmar_missing_programs_test(<name> <label> <program>...): such a test for missing programs,
# naming the package of each.
function(kelmar_missing_programs_test name label)
  kelmar_missing_programs_message(text ${ARGN})
  kelmar_failing_test(${name} ${label} "${text}")
endfunction()
