# Dashboard: the process's CPU time over a minute with the monitors running, next to a minute
# stopped; the whole program in-process over the account sandbox and the development core.
add_executable(dashboard_bench dashboard_bench.cpp)
target_include_directories(dashboard_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(dashboard_bench PRIVATE kelmar_shell kelmar_account_testsupport benchmark::benchmark
  Qt6::Test Qt6::QuickControls2 QCoro6::Core)
target_compile_definitions(dashboard_bench PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}")
add_dependencies(dashboard_bench kelmar account-sandbox)
kelmar_target_defaults(dashboard_bench)
