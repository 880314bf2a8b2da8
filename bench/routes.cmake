# Each screen's first showing in the whole program in-process: the time from its route's push
# to the first frame that holds its view.
add_executable(routes_bench routes_bench.cpp)
target_include_directories(routes_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(routes_bench PRIVATE kelmar_shell kelmar_account_testsupport Qt6::Test Qt6::QuickControls2
  QCoro6::Core)
target_compile_definitions(routes_bench PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}")
add_dependencies(routes_bench kelmar account-sandbox)
kelmar_target_defaults(routes_bench)
