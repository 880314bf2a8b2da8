# Soak: start/stop cycles through the dashboard controller with the development core, the core
# killed at a random moment in a third of them; open descriptors and resident memory reported.
add_executable(dashboard_soak soak.cpp)
target_include_directories(dashboard_soak PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(dashboard_soak PRIVATE kelmar_shell kelmar_account_testsupport Qt6::Test Qt6::QuickControls2
  QCoro6::Core)
target_compile_definitions(dashboard_soak PRIVATE KELMAR_APP_DIR="${KELMAR_APP_DIR}")
add_dependencies(dashboard_soak kelmar account-sandbox)
kelmar_target_defaults(dashboard_soak)
