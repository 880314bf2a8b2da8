# The spine, the window and the executable.
add_library(kelmar_app STATIC
  app/core/helper_manager.cpp
  app/core/window_ext_manager.cpp
  app/core/tray_manager_wrapper.cpp
  app/platform/qt_tray_facility.cpp
  app/core/app_initializer.cpp
  app/core/instance_lock.cpp
  app/core/installer_command.cpp
  app/core/launch_arguments.cpp
  app/shell/main_window.cpp
  app/utils/security_helper.cpp
)
target_link_libraries(kelmar_app PUBLIC kelmar_foundation kelmar_corelink kelmar_config kelmar_account kelmar_native kelmar_tasks_live
  Qt6::Gui Qt6::Quick Qt6::QuickControls2 Qt6::Widgets)
kelmar_target_defaults(kelmar_app)
