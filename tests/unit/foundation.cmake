kelmar_add_gtest(foundation_logger_test foundation SOURCES app_logger_test.cpp LIBS kelmar_core)
kelmar_add_gtest(foundation_paths_test foundation SOURCES path_manager_test.cpp LIBS kelmar_core)
kelmar_add_gtest(foundation_config_test foundation SOURCES app_config_manager_test.cpp LIBS kelmar_core Qt6::Test)
kelmar_add_gtest(foundation_preferences_test foundation SOURCES shared_preferences_test.cpp LIBS kelmar_utils kelmar_core)
kelmar_add_gtest(foundation_nodes_test foundation SOURCES node_adapter_test.cpp LIBS kelmar_adapter kelmar_core)
kelmar_add_gtest(foundation_node_list_model_test foundation SOURCES node_list_model_test.cpp LIBS kelmar_models kelmar_core Qt6::Test)
kelmar_add_gtest(foundation_async_test foundation SOURCES async_test.cpp LIBS kelmar_base)
kelmar_add_gtest(foundation_log_settings_test foundation SOURCES log_settings_test.cpp LIBS kelmar_core)
kelmar_add_gtest(foundation_alt_f4_test foundation SOURCES alt_f4_test.cpp LIBS kelmar_shell)
kelmar_add_gtest(foundation_app_initializer_test foundation SOURCES app_initializer_test.cpp LIBS kelmar_core)
kelmar_add_gtest(foundation_instance_lock_test foundation SOURCES instance_lock_test.cpp LIBS kelmar_core Qt6::Test)
kelmar_add_gtest(foundation_installer_command_test foundation SOURCES installer_command_test.cpp LIBS kelmar_core Qt6::Test)
kelmar_add_gtest(foundation_user_runtime_directory_test foundation SOURCES user_runtime_directory_test.cpp LIBS kelmar_platform)
kelmar_add_gtest(foundation_autostart_entry_test foundation SOURCES autostart_entry_test.cpp LIBS kelmar_platform)

# g++ 12 miscompiles co_await inside conditions; keep such code out of the tree.
add_test(NAME foundation_coroutine_conditions COMMAND perl ${CMAKE_SOURCE_DIR}/scripts/check-coroutines ${CMAKE_SOURCE_DIR})
set_tests_properties(foundation_coroutine_conditions PROPERTIES LABELS foundation)

# One code format for the whole tree, the one .clang-format describes.
add_test(NAME foundation_code_format COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-format ${CMAKE_SOURCE_DIR})
set_tests_properties(foundation_code_format PROPERTIES LABELS foundation)

# Every include points down the floors of the README's "Layers".
add_test(NAME foundation_include_order COMMAND perl ${CMAKE_SOURCE_DIR}/scripts/check-layers ${CMAKE_SOURCE_DIR})
set_tests_properties(foundation_include_order PROPERTIES LABELS foundation)
