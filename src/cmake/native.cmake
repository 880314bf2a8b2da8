# The client's ends of the method channels and the system proxy.
add_library(kelmar_native STATIC
  app/utils/proxy_manager.cpp
)
target_link_libraries(kelmar_native PUBLIC kelmar_foundation)
kelmar_target_defaults(kelmar_native)
