set(client_prefix ${windows_dir}/client-wineprefix)
set(client_wine_env
  WINEPREFIX=${client_prefix}
  WINEARCH=win64
  WINEDEBUG=-all
  "WINEDLLOVERRIDES=mscoree,mshtml=")

add_test(NAME windows_client_wine_prefix
  COMMAND ${CMAKE_COMMAND}
    -DWINE=${KELMAR_WINE} -DWINEBOOT=${KELMAR_WINEBOOT} -DWINESERVER=${KELMAR_WINESERVER}
    "-DWINE_ENV=${client_wine_env}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/wine_prefix.cmake)
set_tests_properties(windows_client_wine_prefix PROPERTIES
  LABELS windows-client FIXTURES_SETUP client_wine_prefix TIMEOUT 900 RESOURCE_LOCK client_wine_prefix)

kelmar_add_gtest(windows_client_test windows-client
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/client/windows_client_test.cpp
  LIBS kelmar_account_testsupport Qt6::Network)
target_compile_definitions(windows_client_test PRIVATE
  KELMAR_WINDOWS_PACKAGE="${windows_dir}/package"
  KELMAR_WINE_PREFIX="${client_prefix}"
  KELMAR_WINE="${KELMAR_WINE}"
  KELMAR_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
set_tests_properties(windows_client_test PROPERTIES
  FIXTURES_REQUIRED client_wine_prefix RESOURCE_LOCK client_wine_prefix RUN_SERIAL TRUE TIMEOUT 900
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
