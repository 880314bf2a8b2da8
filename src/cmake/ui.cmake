# The screens: one static library with a QML module per folder, views beside their
# controllers. The shell library composes them into the program; the executable is main.cpp.

# Resource paths of QML files are their bare names: qrc:/Kelmar/<Module>/<File>.qml.
function(kelmar_qml_files)
  foreach(file ${ARGN})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
  endforeach()
endfunction()

function(kelmar_qml_module target uri)
  cmake_parse_arguments(ARG "" "" "QML_FILES;SINGLETONS;SOURCES;LIBS" ${ARGN})
  kelmar_qml_files(${ARG_QML_FILES} ${ARG_SINGLETONS})
  if(ARG_SINGLETONS)
    set_source_files_properties(${ARG_SINGLETONS} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endif()
  qt_add_library(${target} STATIC)
  string(REPLACE "." "/" uri_path ${uri})
  qt_add_qml_module(${target}
    URI ${uri}
    VERSION 1.0
    OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/qml/${uri_path}
    RESOURCE_PREFIX /
    QML_FILES ${ARG_SINGLETONS} ${ARG_QML_FILES}
    SOURCES ${ARG_SOURCES}
  )
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} Qt6::Quick Qt6::QuickControls2)
  # The generated type registrations include the headers by their bare names.
  foreach(source ${ARG_SOURCES})
    get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR}/${source} DIRECTORY)
    target_include_directories(${target} PRIVATE ${dir})
  endforeach()
  kelmar_target_defaults(${target})
  kelmar_target_defaults(${target}plugin)
  # Every QML module is linted by a test (tests/ui/ui_qmllint.cmake).
  set_property(GLOBAL APPEND PROPERTY KELMAR_QML_MODULES ${target})
endfunction()

# What the screens use beside the account client: free-port probes, opening links and
# showing a directory in the file manager.
add_library(kelmar_screen_utils STATIC
  app/utils/port_utils.cpp app/utils/port_utils.h
  app/utils/url_launcher.cpp app/utils/url_launcher.h
  app/utils/directory_opener.cpp app/utils/directory_opener.h
)
target_link_libraries(kelmar_screen_utils PUBLIC kelmar_foundation Qt6::Network Qt6::Gui QCoro6::Core)
kelmar_target_defaults(kelmar_screen_utils)

kelmar_qml_module(kelmar_theme Kelmar.Theme
  SINGLETONS app/theme/AppTheme.qml app/theme/AppIcons.qml
  SOURCES app/theme/system_appearance.cpp app/theme/system_appearance.h
  LIBS Qt6::Gui
)

kelmar_qml_module(kelmar_widgets Kelmar.Widgets
  QML_FILES
    app/widgets/AppIcon.qml app/widgets/AppButton.qml app/widgets/AppLogo.qml app/widgets/AppTitle.qml
    app/widgets/CustomTextField.qml app/widgets/WindowButton.qml app/widgets/DraggableScaffold.qml
    app/widgets/PendingScreen.qml app/widgets/DialogHost.qml app/widgets/NotificationHost.qml
  SOURCES
    app/widgets/app_dialogs.cpp app/widgets/app_dialogs.h
    app/widgets/notification_service.cpp app/widgets/notification_service.h
  LIBS kelmar_foundation QCoro6::Core
)

kelmar_qml_module(kelmar_routes Kelmar.Routes
  QML_FILES app/routes/RouteHost.qml
  SOURCES
    app/routes/router.cpp app/routes/router.h
    app/routes/controller_registry.cpp app/routes/controller_registry.h
    app/routes/route_controller.h
  LIBS kelmar_foundation
)

kelmar_qml_module(kelmar_dashboard Kelmar.Dashboard
  QML_FILES
    app/modules/dashboard/views/DashboardView.qml
    app/modules/dashboard/widgets/PowerButton.qml app/modules/dashboard/widgets/ServiceStatusWidget.qml
    app/modules/dashboard/widgets/NodeSelector.qml app/modules/dashboard/widgets/ProxyControlPanel.qml
    app/modules/dashboard/widgets/TrafficMonitor.qml app/modules/dashboard/widgets/VersionInfo.qml
    app/modules/dashboard/widgets/ProxyAddressItem.qml app/modules/dashboard/widgets/SecurityTrustDialogHost.qml
  SOURCES
    app/modules/dashboard/controllers/dashboard_controller.cpp app/modules/dashboard/controllers/dashboard_controller.h
    app/modules/dashboard/controllers/security_trust_dialog.cpp app/modules/dashboard/controllers/security_trust_dialog.h
    app/modules/dashboard/controllers/dashboard_backend.h app/modules/dashboard/controllers/dashboard_services.h
    app/modules/dashboard/controllers/live_dashboard_backend.cpp app/modules/dashboard/controllers/live_dashboard_backend.h
    app/modules/dashboard/bindings/dashboard_binding.cpp app/modules/dashboard/bindings/dashboard_binding.h
  LIBS kelmar_app kelmar_routes kelmar_widgets kelmar_theme kelmar_screen_utils QCoro6::Core
)
target_link_libraries(kelmar_dashboard PUBLIC kelmar_routesplugin kelmar_widgetsplugin kelmar_themeplugin)

kelmar_qml_module(kelmar_connections Kelmar.Connections
  QML_FILES
    app/modules/connections/views/ConnectionsView.qml
    app/modules/connections/widgets/ConnectionCard.qml app/modules/connections/widgets/ConnectionBadge.qml
    app/modules/connections/widgets/ConnectionAlertDialog.qml
  SOURCES
    app/modules/connections/controllers/connections_controller.cpp
    app/modules/connections/controllers/connections_controller.h
    app/modules/connections/controllers/connection_card.cpp app/modules/connections/controllers/connection_card.h
    app/modules/connections/controllers/connection_list_model.cpp
    app/modules/connections/controllers/connection_list_model.h
    app/modules/connections/controllers/connections_backend.h
    app/modules/connections/controllers/live_connections_backend.cpp
    app/modules/connections/controllers/live_connections_backend.h
    app/modules/connections/bindings/connections_binding.cpp app/modules/connections/bindings/connections_binding.h
  LIBS kelmar_app kelmar_routes kelmar_widgets kelmar_theme QCoro6::Core
)
target_link_libraries(kelmar_connections PUBLIC kelmar_routesplugin kelmar_widgetsplugin kelmar_themeplugin)

kelmar_qml_module(kelmar_settings Kelmar.Settings
  QML_FILES
    app/modules/settings/views/SettingsView.qml
    app/modules/settings/widgets/MihomoSettingsSection.qml app/modules/settings/widgets/ConfigDirectorySection.qml
    app/modules/settings/widgets/ProxyAddressesSection.qml app/modules/settings/widgets/AdvancedSettingsDialogView.qml
    app/modules/settings/widgets/ManualPathDialog.qml app/modules/settings/widgets/SettingRow.qml
  SOURCES
    app/modules/settings/controllers/settings_controller.cpp app/modules/settings/controllers/settings_controller.h
    app/modules/settings/controllers/advanced_settings_dialog.cpp
    app/modules/settings/controllers/advanced_settings_dialog.h
    app/modules/settings/controllers/settings_services.h
  LIBS kelmar_account kelmar_routes kelmar_widgets kelmar_theme kelmar_dashboard kelmar_screen_utils QCoro6::Core
)
target_link_libraries(kelmar_settings PUBLIC kelmar_routesplugin kelmar_widgetsplugin kelmar_themeplugin
  kelmar_dashboardplugin)

kelmar_qml_module(kelmar_home Kelmar.Home
  QML_FILES app/modules/home/views/HomeView.qml
  SOURCES app/modules/home/controllers/home_controller.cpp app/modules/home/controllers/home_controller.h
  LIBS kelmar_routes kelmar_dashboard kelmar_connections kelmar_settings
)

kelmar_qml_module(kelmar_nodes Kelmar.Nodes
  QML_FILES app/modules/nodes/views/NodesView.qml app/modules/nodes/widgets/NodeCard.qml
  SOURCES
    app/modules/nodes/controllers/nodes_controller.cpp app/modules/nodes/controllers/nodes_controller.h
    app/modules/nodes/controllers/node_cards_model.cpp app/modules/nodes/controllers/node_cards_model.h
    app/modules/nodes/controllers/nodes_backend.h
    app/modules/nodes/controllers/live_nodes_backend.cpp app/modules/nodes/controllers/live_nodes_backend.h
    app/modules/nodes/bindings/nodes_binding.cpp app/modules/nodes/bindings/nodes_binding.h
  LIBS kelmar_app kelmar_account kelmar_routes kelmar_widgets kelmar_theme kelmar_dashboard QCoro6::Core
)

kelmar_qml_module(kelmar_welcome Kelmar.Welcome
  QML_FILES app/modules/welcome/views/WelcomeView.qml
  SOURCES
    app/modules/welcome/controllers/welcome_controller.cpp app/modules/welcome/controllers/welcome_controller.h
  LIBS kelmar_routes kelmar_widgets kelmar_account kelmar_screen_utils
)

kelmar_qml_module(kelmar_auth Kelmar.Auth
  QML_FILES app/modules/auth/views/LoginView.qml app/modules/auth/views/RegisterView.qml
  SOURCES
    app/modules/auth/controllers/auth_controller.cpp app/modules/auth/controllers/auth_controller.h
  LIBS kelmar_routes kelmar_widgets kelmar_account kelmar_screen_utils
)

kelmar_qml_module(kelmar_shell Kelmar.Shell
  QML_FILES app/shell/Main.qml
  SOURCES
    app/shell/application.cpp app/shell/application.h
    app/shell/shell_ui.cpp app/shell/shell_ui.h
    app/shell/app_window_listener.cpp app/shell/app_window_listener.h
    app/shell/dialog_error_presenter.cpp app/shell/dialog_error_presenter.h
    app/routes/app_pages.cpp app/routes/app_pages.h
    app/routes/screen_services.cpp app/routes/screen_services.h app/routes/shell_context.h
  LIBS kelmar_app kelmar_theme kelmar_widgets kelmar_routes kelmar_home kelmar_welcome
    kelmar_auth kelmar_dashboard kelmar_nodes kelmar_connections kelmar_settings
)
target_link_libraries(kelmar_shell PUBLIC
  kelmar_themeplugin kelmar_widgetsplugin kelmar_routesplugin kelmar_homeplugin kelmar_welcomeplugin kelmar_shellplugin
  kelmar_authplugin kelmar_dashboardplugin kelmar_nodesplugin kelmar_connectionsplugin
  kelmar_settingsplugin)

qt_add_executable(kelmar main.cpp)
target_link_libraries(kelmar PRIVATE kelmar_shell)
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
