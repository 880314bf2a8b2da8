# Standard codec and method-channel round trips.
add_executable(native_bench native_bench.cpp)
target_link_libraries(native_bench PRIVATE kelmar_engine_host benchmark::benchmark)
kelmar_target_defaults(native_bench)
