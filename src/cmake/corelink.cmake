# The core's child process and the socket channel that drives it.
add_library(kelmar_corelink STATIC
  app/platform/process_control.cpp
  app/platform/child_process_guard.cpp
  $<$<PLATFORM_ID:Windows>:app/platform/windows/kill_on_close_job.cpp>
  $<$<PLATFORM_ID:Windows>:app/platform/windows/console_interrupt.cpp>
  app/platform/windows/tasklist_parser.cpp
  app/platform/windows/tasklist_process_control.cpp
  $<$<PLATFORM_ID:Windows>:app/platform/windows/tcp_owner.cpp>
  $<$<PLATFORM_ID:Windows>:app/platform/windows/process_identity.cpp>
  $<$<NOT:$<PLATFORM_ID:Windows>>:app/platform/linux/proc_process_control.cpp>
  app/utils/pid_file.cpp
  app/utils/process_manager.cpp
  app/core/clash_service.cpp
  app/core/core_channel.cpp
)
target_link_libraries(kelmar_corelink PUBLIC kelmar_foundation Qt6::Network QCoro6::Core QCoro6::Network)
if(WIN32)
  target_link_libraries(kelmar_corelink PRIVATE iphlpapi ws2_32)
endif()
kelmar_target_defaults(kelmar_corelink)
