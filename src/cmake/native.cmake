# The client's ends of the method channels (packages/), the system-proxy manager, and the
# engine host with the platform layer's own native channel sides.
add_library(kelmar_native STATIC
  packages/channel/async_method_channel.cpp
  packages/proxy/method_channel_proxy.cpp
  packages/hostassist/method_channel_host_assist.cpp
  packages/hostassist/host_assist.cpp
  packages/window_ext/window_ext_manager.cpp
  app/utils/proxy_manager.cpp
  app/platform/engine_host.cpp
  app/platform/proxy_channel.cpp
  app/platform/window_ext_native.cpp
  $<$<PLATFORM_ID:Linux>:app/platform/linux/gsettings_system_proxy.cpp>
  $<$<PLATFORM_ID:Windows>:app/platform/windows/wininet_system_proxy.cpp>
  $<$<PLATFORM_ID:Windows>:app/platform/windows/window_messages.cpp>
)
target_link_libraries(kelmar_native PUBLIC kelmar_foundation kelmar_engine_host hostassist_system_proxy
  Qt6::Core QCoro6::Core)
kelmar_target_defaults(kelmar_native)
# The plug-in is loaded at run time, from beside the program: building the client builds it.
add_dependencies(kelmar_native hostassist_plugin)
