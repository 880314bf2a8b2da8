# Nodes screen: a list of 2,000 nodes from route push to its first drawn frame, a scroll to
# its end and one latency result repainted, in the real window over a scripted back end.
add_executable(nodes_bench nodes_bench.cpp ${CMAKE_SOURCE_DIR}/tests/support/manual_clock.cpp)
target_include_directories(nodes_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(nodes_bench PRIVATE kelmar_shell benchmark::benchmark Qt6::Test Qt6::QuickControls2 QCoro6::Core)
target_compile_definitions(nodes_bench PRIVATE KELMAR_BUNDLE_DIR="${KELMAR_BUNDLE_DIR}")
kelmar_target_defaults(nodes_bench)
