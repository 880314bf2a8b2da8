# The spine, the window and the executable.
add_library(kelmar_app STATIC
  app/core/helper_manager.cpp
  app/core/window_ext_manager.cpp
  app/core/tray_manager_wrapper.cpp
  app/core/app_initializer.cpp
  app/shell/main_window.cpp
)
target_link_libraries(kelmar_app PUBLIC kelmar_foundation kelmar_corelink kelmar_config kelmar_account kelmar_native kelmar_tasks_live
  Qt6::Gui Qt6::Quick Qt6::QuickControls2 Qt6::Widgets)
kelmar_target_defaults(kelmar_app)

qt_add_executable(kelmar main.cpp)
set_source_files_properties(app/shell/Main.qml PROPERTIES QT_RESOURCE_ALIAS Main.qml)
qt_add_qml_module(kelmar
  URI Kelmar
  VERSION 1.0
  QML_FILES app/shell/Main.qml
)
target_link_libraries(kelmar PRIVATE kelmar_app)
set_target_properties(kelmar PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELMAR_APP_DIR})
if(WIN32)
  # A windowed program: no console window opens with it. Its resources carry the application
  # manifest (run as the invoker, the Windows versions it targets, per-monitor DPI) and its icon.
  set_target_properties(kelmar PROPERTIES WIN32_EXECUTABLE ON)
  target_sources(kelmar PRIVATE windows/kelmar.rc)
  if(MSVC)
    # The manifest comes from the resources; one from the linker would clash with it.
    target_link_options(kelmar PRIVATE /MANIFEST:NO)
  endif()
endif()
kelmar_target_defaults(kelmar)
