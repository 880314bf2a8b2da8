kelmar_add_gtest(foundation_startup_test e2e SOURCES program_startup_test.cpp LIBS kelmar_foundation)
target_compile_definitions(foundation_startup_test PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}")
# Runs the real program, which owns the machine-wide PID file: never alongside another such test.
set_tests_properties(foundation_startup_test PROPERTIES RUN_SERIAL TRUE)
