# Screens: controllers in C++ without a window, views loaded offscreen with real services. Each
# screen registers its own tests from its folder (kelmar_add_ui_test); the ones here are the
# screens' helpers outside any one screen.
add_library(kelmar_ui_test_main STATIC ui_test_main.cpp)
kelmar_test_defaults(kelmar_ui_test_main)
target_link_libraries(kelmar_ui_test_main PUBLIC GTest::gtest Qt6::Widgets Qt6::QuickControls2)

# The welcome and login screens' port probes on real loopback listeners.
kelmar_add_ui_test(ui_port_utils_test ui SOURCES port_utils_test.cpp LIBS kelmar_utils)

# The security check before a start: real programs, scripted process lists, real asset files.
kelmar_add_ui_test(ui_security_helper_test ui SOURCES security_helper_test.cpp LIBS kelmar_utils)
target_compile_definitions(ui_security_helper_test PRIVATE KELMAR_BUNDLE_DIR="${KELMAR_BUNDLE_DIR}")
