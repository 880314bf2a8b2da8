kelmar_add_gtest(tasks_core_test tasks SOURCES tasks_core_test.cpp LIBS kelmar_tasks Qt6::Test)
target_compile_definitions(tasks_core_test PRIVATE KELMAR_DEVCORE="$<TARGET_FILE:libclash-helper.exe>")
add_dependencies(tasks_core_test libclash-helper.exe)
