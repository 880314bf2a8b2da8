set(client_prefix ${windows_dir}/client-wineprefix)
set(client_wine_env
  WINEPREFIX=${client_prefix}
  WINEARCH=win64
  WINEDEBUG=-all
  "WINEDLLOVERRIDES=mscoree,mshtml=")

kelmar_wine_prefix_test(windows_client_wine_prefix windows-client client_wine_prefix ${client_wine_env})

kelmar_add_gtest(windows_client_test windows-client
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/client/windows_client_test.cpp
  LIBS kelmar_account_testsupport Qt6::Network Qt6::Gui)
target_compile_definitions(windows_client_test PRIVATE
  KELMAR_WINDOWS_PACKAGE="${windows_dir}/package"
  KELMAR_VERSION="${PROJECT_VERSION}"
  KELMAR_WINE_PREFIX="${client_prefix}"
  KELMAR_WINE="${KELMAR_WINE}"
  KELMAR_WINDOWS_TEST_PROGRAM="${windows_bin}/hostassist_windows_tests.exe"
  KELMAR_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
set_tests_properties(windows_client_test PROPERTIES
  FIXTURES_REQUIRED client_wine_prefix RESOURCE_LOCK client_wine_prefix RUN_SERIAL TRUE TIMEOUT 900
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# The installer scripts/build-windows makes from the package, run in a Wine prefix the test makes
# afresh each time: install, upgrade over the running program, uninstall, and uninstall again.
# Without the installer the test reports itself skipped.
set(KELMAR_WINDOWS_INSTALLER ${windows_dir}/kelmar-dev-setup-x64.exe)
kelmar_add_gtest(windows_installer_test windows-client
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/client/windows_installer_test.cpp
  LIBS kelmar_account_testsupport Qt6::Network Qt6::Gui)
target_compile_definitions(windows_installer_test PRIVATE
  KELMAR_WINDOWS_INSTALLER="${KELMAR_WINDOWS_INSTALLER}"
  KELMAR_WINDOWS_PACKAGE="${windows_dir}/package"
  KELMAR_INSTALLER_WINE_PREFIX="${windows_dir}/installer-wineprefix"
  KELMAR_WINE="${KELMAR_WINE}"
  KELMAR_VERSION="${PROJECT_VERSION}"
  KELMAR_WINDOWS_TEST_PROGRAM="${windows_bin}/hostassist_windows_tests.exe"
  KELMAR_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
# The Wine tests see each other's processes (pgrep), so they never run at once.
set_tests_properties(windows_installer_test PROPERTIES
  RUN_SERIAL TRUE TIMEOUT 900 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
