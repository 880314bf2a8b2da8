# Tests against real child processes: the development core and a few system programs. Each
# test keeps its PID file and data in a temporary directory, so they run in parallel.
foreach(test corelink_process_manager_test corelink_proc_control_test corelink_clash_service_test)
  kelmar_add_gtest(${test} core-link SOURCES ${test}.cpp LIBS kelmar_core Qt6::Test)
  target_compile_definitions(${test} PRIVATE KELMAR_DEVCORE_PATH="$<TARGET_FILE:libclash-helper.exe>")
  add_dependencies(${test} libclash-helper.exe)
endforeach()
