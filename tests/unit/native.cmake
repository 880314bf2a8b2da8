# Native side: the engine's codec and channels, the plug-in's handler, and the client ends.
kelmar_add_gtest(native_codec_test native SOURCES native_codec_test.cpp LIBS kelmar_engine)
kelmar_add_gtest(native_channel_test native SOURCES native_channel_test.cpp LIBS kelmar_engine_host hostassist_core)
target_compile_definitions(native_channel_test PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}")
add_dependencies(native_channel_test hostassist_plugin)
kelmar_add_gtest(native_boundary_test native SOURCES native_boundary_test.cpp LIBS kelmar_engine_host hostassist_core)
kelmar_add_gtest(native_client_test native SOURCES native_client_test.cpp LIBS kelmar_packages kelmar_core Qt6::Test)

# The library beside the program exports its entry function only.
add_test(NAME native_plugin_exports
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:hostassist_plugin>
    -P ${CMAKE_CURRENT_SOURCE_DIR}/native/check_elf_exports.cmake)
set_tests_properties(native_plugin_exports PROPERTIES LABELS native)
