# The task queue and the service tasks.
add_library(kelmar_tasks STATIC
  app/core/service_tasks/types/service_task.cpp
  app/core/service_tasks/manager/service_task_manager.cpp
  app/core/service_tasks/tasks/proxy_start_task.cpp
  app/core/service_tasks/tasks/proxy_stop_task.cpp
  app/core/service_tasks/tasks/auto_restart_task.cpp
  app/core/service_tasks/tasks/traffic_reset_task.cpp
  app/core/service_tasks/tasks/system_proxy_toggle_task.cpp
  app/core/service_tasks/tasks/tun_mode_toggle_task.cpp
  app/core/service_tasks/tasks/proxy_mode_change_task.cpp
  app/core/service_tasks/tasks/authenticate_task.cpp
)
target_link_libraries(kelmar_tasks PUBLIC kelmar_foundation)
kelmar_target_defaults(kelmar_tasks)

# The tasks wired to the process-wide services.
add_library(kelmar_tasks_live STATIC
  app/core/service_tasks/types/live_task_services.cpp
)
target_link_libraries(kelmar_tasks_live PUBLIC kelmar_tasks kelmar_config kelmar_native kelmar_account)
kelmar_target_defaults(kelmar_tasks_live)
