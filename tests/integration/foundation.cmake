kelmar_add_gtest(foundation_startup_test e2e SOURCES program_startup_test.cpp LIBS kelmar_models kelmar_platform)
target_compile_definitions(foundation_startup_test PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}" KELMAR_VERSION="${PROJECT_VERSION}")
# Runs the real program, copy after copy, each with its own runtime directory; kept apart from the
# other whole-program tests.
set_tests_properties(foundation_startup_test PROPERTIES RUN_SERIAL TRUE)

# The tray in a real notification area (Xvfb with trayer), pressed with xdotool.
kelmar_add_gtest(e2e_tray_program_test e2e SOURCES tray_program_test.cpp LIBS Qt6::Core)
target_compile_definitions(e2e_tray_program_test PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}"
  KELMAR_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
target_link_libraries(e2e_tray_program_test PRIVATE Qt6::Gui)
add_dependencies(e2e_tray_program_test kelmar)
set_tests_properties(e2e_tray_program_test PROPERTIES RUN_SERIAL TRUE)
