# Native side on this platform: the plug-in library as the program loads it, and the system
# proxy through GNOME proxy settings in a private keyfile.
kelmar_add_gtest(native_plugin_linux_test native SOURCES native_plugin_linux_test.cpp
  LIBS kelmar_packages kelmar_core hostassist_core)
target_compile_definitions(native_plugin_linux_test PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}")
add_dependencies(native_plugin_linux_test hostassist_plugin)

kelmar_add_gtest(native_system_proxy_test native SOURCES native_system_proxy_test.cpp LIBS kelmar_utils kelmar_core)

# The whole program, started from a copy of build/app and ended with SIGTERM.
kelmar_add_gtest(native_shutdown_test e2e SOURCES native_shutdown_test.cpp LIBS Qt6::Core)
target_compile_definitions(native_shutdown_test PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}")
add_dependencies(native_shutdown_test kelmar hostassist_plugin)
set_tests_properties(native_shutdown_test PROPERTIES LABELS "native;e2e")
