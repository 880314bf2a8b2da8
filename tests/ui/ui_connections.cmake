# The connections screen: the controller on a scripted core, its view in the real window, and
# the whole program against the development core.
kelmar_add_ui_test(ui_connections_controller_test ui SOURCES connections_controller_test.cpp LIBS kelmar_connections)
kelmar_add_ui_test(ui_connections_views_test ui SOURCES connections_views_test.cpp LIBS kelmar_shell)
target_compile_definitions(ui_connections_views_test PRIVATE KELMAR_BUNDLE_DIR="${KELMAR_BUNDLE_DIR}")

kelmar_add_ui_test(e2e_connections_test e2e SOURCES connections_e2e_test.cpp LIBS kelmar_shell kelmar_account_testsupport)
target_include_directories(e2e_connections_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/integration)
target_compile_definitions(e2e_connections_test PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}")
add_dependencies(e2e_connections_test kelmar account-sandbox)
