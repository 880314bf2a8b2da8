# The connections screen: the controller on a scripted core, its view in the real window, and
# the whole program against the development core.
kelmar_add_ui_test(ui_connections_controller_test ui SOURCES connections_controller_test.cpp LIBS kelmar_connections)
kelmar_add_ui_test(ui_connections_views_test ui SOURCES connections_views_test.cpp LIBS kelmar_shell)
target_compile_definitions(ui_connections_views_test PRIVATE KELMAR_BUNDLE_DIR="${KELMAR_BUNDLE_DIR}")
