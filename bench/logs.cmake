# Log viewer: a 50 MB log file opened, to its last lines in the viewer's model and to the
# lines' bound filled from further back, next to a 1 MB file; the real controller and reader.
add_executable(logs_bench logs_bench.cpp ${CMAKE_SOURCE_DIR}/tests/support/manual_clock.cpp)
target_include_directories(logs_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_SOURCE_DIR}/tests/ui
  ${CMAKE_SOURCE_DIR}/src/app/modules/logs/tests)
target_link_libraries(logs_bench PRIVATE kelmar_logs benchmark::benchmark Qt6::Gui QCoro6::Core)
kelmar_target_defaults(logs_bench)
