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
  KELMAR_BARE_WINDOW="$<TARGET_FILE:bare_window>")
add_dependencies(startup_bench bare_window kelmar)
kelmar_target_defaults(startup_bench)
