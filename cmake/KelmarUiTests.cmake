# How a screen registers its tests: each module folder registers its own from its tests/
# folder. The programs land in build/tests/ui and run there, wherever they are registered.
# The fixtures several screens share (the offscreen window, the program harness, scripted back
# ends) stay in tests/ui and tests/support.
function(kelmar_add_ui_test name label)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kelmar_test_defaults(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_SOURCE_DIR}/tests/ui
    ${CMAKE_BINARY_DIR}/generated)
  # The UI main comes first so that the support library's console main is not linked in.
  target_link_libraries(${name} PRIVATE kelmar_ui_test_main ${ARG_LIBS} kelmar_core GTest::gtest GTest::gmock
    Qt6::Test QCoro6::Core)
  target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/manual_clock.cpp)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/ui)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests/ui)
  set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
endfunction()

# An end-to-end test: the whole program in-process, against the built bundle's development
# core and, unless NO_SANDBOX, the account sandbox.
function(kelmar_add_e2e_test name)
  cmake_parse_arguments(ARG "NO_SANDBOX" "" "SOURCES;LIBS" ${ARGN})
  kelmar_add_ui_test(${name} e2e SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/integration)
  target_compile_definitions(${name} PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}")
  add_dependencies(${name} kelmar)
  if(NOT ARG_NO_SANDBOX)
    add_dependencies(${name} account-sandbox)
  endif()
endfunction()
