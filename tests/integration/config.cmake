# The core manager and the render tool against the development core, started as a child process.
set(config_unit_dir ${CMAKE_CURRENT_SOURCE_DIR}/../unit)

kelmar_add_gtest(config_manager_core_test config SOURCES config_manager_core_test.cpp LIBS kelmar_core Qt6::Test yaml-cpp)
target_include_directories(config_manager_core_test PRIVATE ${config_unit_dir})
target_compile_definitions(config_manager_core_test PRIVATE KELMAR_DEVCORE="$<TARGET_FILE:libclash-helper.exe>")
add_dependencies(config_manager_core_test libclash-helper.exe)

kelmar_add_gtest(config_render_tool_test config SOURCES config_render_tool_test.cpp LIBS kelmar_core Qt6::Network yaml-cpp)
target_include_directories(config_render_tool_test PRIVATE ${config_unit_dir})
target_compile_definitions(config_render_tool_test PRIVATE
  KELMAR_DEVCORE="$<TARGET_FILE:libclash-helper.exe>"
  KELMAR_RENDER_CONFIG="$<TARGET_FILE:render-config>")
add_dependencies(config_render_tool_test libclash-helper.exe render-config)
