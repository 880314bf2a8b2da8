# What the screens use of the desktop: the tray and the security-software check.
add_library(kelmar_desktop STATIC
  app/core/tray_manager_wrapper.cpp
  app/platform/qt_tray_facility.cpp
  app/utils/security_helper.cpp
)
target_link_libraries(kelmar_desktop PUBLIC kelmar_foundation kelmar_corelink Qt6::Gui Qt6::Widgets)
kelmar_target_defaults(kelmar_desktop)

# The spine, the window and the executable: nothing below the shell links it.
add_library(kelmar_app STATIC
  app/core/helper_manager.cpp
  app/core/window_ext_manager.cpp
  app/core/app_initializer.cpp
  app/core/instance_lock.cpp
  app/core/installer_command.cpp
  app/core/launch_arguments.cpp
  app/shell/main_window.cpp
)
target_link_libraries(kelmar_app PUBLIC kelmar_foundation kelmar_desktop kelmar_corelink kelmar_config kelmar_account
  kelmar_native kelmar_tasks_live Qt6::Gui Qt6::Quick Qt6::QuickControls2 Qt6::Widgets)
kelmar_target_defaults(kelmar_app)
