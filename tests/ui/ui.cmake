# Screens: controllers in C++ without a window, views loaded offscreen with real services.
add_library(kelmar_ui_test_main STATIC ui_test_main.cpp)
target_link_libraries(kelmar_ui_test_main PUBLIC GTest::gtest Qt6::Widgets Qt6::QuickControls2)

function(kelmar_add_ui_test name label)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kelmar_target_defaults(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  # The UI main comes first so that the support library's console main is not linked in.
  target_link_libraries(${name} PRIVATE kelmar_ui_test_main ${ARG_LIBS} kelmar_foundation GTest::gtest GTest::gmock
    Qt6::Test QCoro6::Core)
  target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/manual_clock.cpp)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
endfunction()

kelmar_add_ui_test(ui_shell_routes_test ui SOURCES shell_routes_test.cpp LIBS kelmar_shell)
kelmar_add_ui_test(ui_dialogs_test ui SOURCES dialogs_test.cpp LIBS kelmar_widgets)
kelmar_add_ui_test(ui_shell_views_test ui SOURCES shell_views_test.cpp LIBS kelmar_shell)
target_compile_definitions(ui_shell_views_test PRIVATE KELMAR_BUNDLE_DIR="${KELMAR_BUNDLE_DIR}")

# The whole program in-process, against the development core of the built bundle.
kelmar_add_ui_test(e2e_program_test e2e SOURCES program_e2e_test.cpp LIBS kelmar_shell)
target_compile_definitions(e2e_program_test PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}")
add_dependencies(e2e_program_test kelmar)

# The welcome and login screens: port probes on real loopback listeners; the controllers
# against the account sandbox.
kelmar_add_ui_test(ui_port_utils_test ui SOURCES port_utils_test.cpp LIBS kelmar_screen_utils)
kelmar_add_ui_test(ui_welcome_controller_test ui SOURCES welcome_controller_test.cpp
  LIBS kelmar_welcome kelmar_account_testsupport)
kelmar_add_ui_test(ui_auth_controller_test ui SOURCES auth_controller_test.cpp
  LIBS kelmar_auth kelmar_account_testsupport)

# Signing in through the screens, in-process, against the account sandbox and the development core.
kelmar_add_ui_test(e2e_login_test e2e SOURCES login_e2e_test.cpp LIBS kelmar_shell kelmar_account_testsupport)
target_include_directories(e2e_login_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/integration)
target_compile_definitions(e2e_login_test PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}")
add_dependencies(e2e_login_test kelmar account-sandbox)

# The dashboard.
kelmar_add_ui_test(ui_dashboard_controller_test ui SOURCES dashboard_controller_test.cpp LIBS kelmar_dashboard kelmar_app)
kelmar_add_ui_test(ui_traffic_allowance_test ui SOURCES traffic_allowance_test.cpp LIBS kelmar_dashboard)
kelmar_add_ui_test(ui_dashboard_support_test ui SOURCES dashboard_support_test.cpp LIBS kelmar_dashboard)
kelmar_add_ui_test(ui_account_links_test ui SOURCES account_links_test.cpp LIBS kelmar_dashboard kelmar_app)
kelmar_add_ui_test(ui_dashboard_views_test ui SOURCES dashboard_views_test.cpp LIBS kelmar_shell)
target_compile_definitions(ui_dashboard_views_test PRIVATE KELMAR_BUNDLE_DIR="${KELMAR_BUNDLE_DIR}")

# The security check before a start: real programs, scripted process lists, real asset files.
kelmar_add_ui_test(ui_security_helper_test ui SOURCES security_helper_test.cpp LIBS kelmar_app)
target_compile_definitions(ui_security_helper_test PRIVATE KELMAR_BUNDLE_DIR="${KELMAR_BUNDLE_DIR}")

# The account links opened at the account sandbox's echo page.
kelmar_add_ui_test(ui_dashboard_links_test ui SOURCES dashboard_links_test.cpp
  LIBS kelmar_dashboard kelmar_app kelmar_account_testsupport)

# The power button end to end: sandbox, development core, GNOME proxy settings in a keyfile.
kelmar_add_ui_test(e2e_dashboard_test e2e SOURCES dashboard_e2e_test.cpp LIBS kelmar_shell kelmar_account_testsupport)
target_include_directories(e2e_dashboard_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/integration)
target_compile_definitions(e2e_dashboard_test PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}")
add_dependencies(e2e_dashboard_test kelmar account-sandbox)

# The nodes screen: the controller on a scripted back end; its view in the window.
kelmar_add_ui_test(ui_nodes_controller_test ui SOURCES nodes_controller_test.cpp LIBS kelmar_nodes kelmar_app)
kelmar_add_ui_test(ui_nodes_view_test ui SOURCES nodes_view_test.cpp LIBS kelmar_shell)
target_compile_definitions(ui_nodes_view_test PRIVATE KELMAR_BUNDLE_DIR="${KELMAR_BUNDLE_DIR}")

# The nodes screen against the account sandbox's nodes and the development core.
kelmar_add_ui_test(e2e_nodes_test e2e SOURCES nodes_e2e_test.cpp LIBS kelmar_shell kelmar_account_testsupport)
target_include_directories(e2e_nodes_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/integration)
target_compile_definitions(e2e_nodes_test PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}")
add_dependencies(e2e_nodes_test kelmar account-sandbox)

# The settings tab: the controller over real configuration files, the account sandbox for
# logout and the development core for the configuration it saves; the view offscreen.
kelmar_add_ui_test(ui_settings_controller_test ui SOURCES settings_controller_test.cpp
  LIBS kelmar_settings kelmar_account_testsupport)
target_compile_definitions(ui_settings_controller_test PRIVATE
  KELMAR_DEVCORE="$<TARGET_FILE:libclash-helper.exe>"
  KELMAR_RENDER_CONFIG="$<TARGET_FILE:render-config>")
add_dependencies(ui_settings_controller_test libclash-helper.exe render-config)
kelmar_add_ui_test(ui_settings_views_test ui SOURCES settings_views_test.cpp LIBS kelmar_shell kelmar_account_testsupport)
target_compile_definitions(ui_settings_views_test PRIVATE KELMAR_BUNDLE_DIR="${KELMAR_BUNDLE_DIR}")
kelmar_add_ui_test(e2e_settings_test e2e SOURCES settings_e2e_test.cpp LIBS kelmar_shell kelmar_account_testsupport)
target_include_directories(e2e_settings_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/integration)
target_compile_definitions(e2e_settings_test PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}")
add_dependencies(e2e_settings_test kelmar account-sandbox)

# A program killed with the system proxy on, and the next start of the built program.
kelmar_add_ui_test(e2e_system_proxy_crash_test e2e SOURCES system_proxy_crash_test.cpp
  LIBS kelmar_shell kelmar_account_testsupport)
target_include_directories(e2e_system_proxy_crash_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/integration)
target_compile_definitions(e2e_system_proxy_crash_test PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}")
add_dependencies(e2e_system_proxy_crash_test kelmar account-sandbox)
