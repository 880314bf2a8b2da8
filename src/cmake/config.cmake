# The core configuration document and the core manager.
add_library(kelmar_config STATIC
  app/core/config_generator.cpp
  app/core/clash_manager.cpp
)
target_link_libraries(kelmar_config PUBLIC kelmar_corelink yaml-cpp)
kelmar_target_defaults(kelmar_config)
