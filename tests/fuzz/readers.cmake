# The readers of outside input under hostile inputs; with the sanitizers in their own step.
kelmar_add_gtest(readers_fuzz_test fuzz SOURCES readers_fuzz_test.cpp LIBS kelmar_network kelmar_core yaml-cpp)
target_include_directories(readers_fuzz_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
target_compile_definitions(readers_fuzz_test PRIVATE KELMAR_FUZZ_CORPUS="${CMAKE_CURRENT_SOURCE_DIR}/corpus")
