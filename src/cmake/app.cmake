# What the screens use of the desktop: the tray, the security-software check, and the message
# box that says why the program cannot start.
add_library(kelmar_desktop STATIC
  app/core/tray_manager_wrapper.cpp
  $<$<NOT:$<PLATFORM_ID:Windows>>:app/platform/qt_tray_facility.cpp>
  $<$<PLATFORM_ID:Windows>:app/platform/windows/shell_tray_facility.cpp>
  $<$<NOT:$<PLATFORM_ID:Windows>>:app/platform/qt_fatal_message.cpp>
  $<$<PLATFORM_ID:Windows>:app/platform/windows/fatal_message_box.cpp>
  app/utils/security_helper.cpp
)
target_link_libraries(kelmar_desktop PUBLIC kelmar_foundation kelmar_corelink Qt6::Gui)
# Qt's tray icon is made of widgets; the Windows shell's own needs none.
if(NOT WIN32)
  target_link_libraries(kelmar_desktop PUBLIC Qt6::Widgets)
endif()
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
  kelmar_native kelmar_tasks_live Qt6::Gui Qt6::Quick Qt6::QuickControls2)
kelmar_target_defaults(kelmar_app)
