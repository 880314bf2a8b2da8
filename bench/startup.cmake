# Start-up to the first frame and resident memory of the whole client, next to a bare Qt Quick
# Material window built with the same flags. Run build/bench/startup_bench after building kelmar.
qt_add_executable(bare_window startup/bare_window.cpp)
set_source_files_properties(startup/BareWindow.qml PROPERTIES QT_RESOURCE_ALIAS BareWindow.qml)
qt_add_qml_module(bare_window
  URI BareWindow
  VERSION 1.0
  RESOURCE_PREFIX /
  QML_FILES startup/BareWindow.qml
)
target_link_libraries(bare_window PRIVATE Qt6::Gui Qt6::Quick Qt6::QuickControls2)
kelmar_target_defaults(bare_window)

add_executable(startup_bench startup/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE Qt6::Core)
target_compile_definitions(startup_bench PRIVATE
  KELMAR_APP_DIR="${KELMAR_APP_DIR}"
  KELMAR_BARE_WINDOW="$<TARGET_FILE:bare_window>"
  KELMAR_DASHBOARD_RUNNING="$<TARGET_FILE:dashboard_running>")
add_dependencies(startup_bench bare_window kelmar dashboard_running)
kelmar_target_defaults(startup_bench)

# The whole client in-process on a running dashboard, for the memory figure next to the bare
# window; startup_bench runs it when it was built.
add_executable(dashboard_running startup/dashboard_running.cpp)
target_include_directories(dashboard_running PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(dashboard_running PRIVATE kelmar_shell kelmar_account_testsupport Qt6::Test
  Qt6::QuickControls2 QCoro6::Core)
target_compile_definitions(dashboard_running PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}")
add_dependencies(dashboard_running kelmar account-sandbox)
kelmar_target_defaults(dashboard_running)
