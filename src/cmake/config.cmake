# The core configuration document and its YAML file: no socket, so the render tool and the
# document tests link this alone.
add_library(kelmar_config_document STATIC
  app/core/config_generator.cpp
)
target_link_libraries(kelmar_config_document PUBLIC kelmar_foundation PRIVATE PkgConfig::LIBYAML)
kelmar_target_defaults(kelmar_config_document)

# The core manager: the document pushed to the core over the socket channel.
add_library(kelmar_config STATIC
  app/core/clash_manager.cpp app/core/clash_manager_queries.cpp app/core/clash_manager_detail.h
)
target_link_libraries(kelmar_config PUBLIC kelmar_config_document kelmar_corelink kelmar_native)
kelmar_target_defaults(kelmar_config)
