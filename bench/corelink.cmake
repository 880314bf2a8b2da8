# Core channel: one action round trip against the development core next to a raw loopback echo.
add_executable(corelink_bench corelink_bench.cpp)
target_link_libraries(corelink_bench PRIVATE kelmar_core benchmark::benchmark)
target_compile_definitions(corelink_bench PRIVATE KELMAR_DEVCORE_PATH="$<TARGET_FILE:libclash-helper.exe>")
add_dependencies(corelink_bench libclash-helper.exe)
kelmar_target_defaults(corelink_bench)
