# The core's child process and the socket channel that drives it.
add_library(kelmar_corelink STATIC
  app/core/clash_service.cpp
)
target_link_libraries(kelmar_corelink PUBLIC kelmar_foundation Qt6::Network QCoro6::Network)
kelmar_target_defaults(kelmar_corelink)
