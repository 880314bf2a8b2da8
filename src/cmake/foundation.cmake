# Records, logging, paths, configuration and preferences: what every other subsystem uses. The
# records library is the whole of app/models: records and their JSON, nothing else of ours.
add_library(kelmar_models STATIC
  app/models/json.cpp
  app/models/app_config_model.cpp
  app/models/node_model.cpp
  app/models/node_list_model.cpp
  app/models/proxy.cpp
  app/models/clash_config.cpp
  app/models/action.cpp
  app/models/action_frame_reader.cpp
  app/models/core_defaults.cpp
  app/models/login_model.cpp
  app/models/user_data.cpp
  app/models/user_model.cpp
  app/models/sys_config_model.cpp
  app/models/update_version_model.cpp
)
target_include_directories(kelmar_models PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kelmar_models PUBLIC Qt6::Core nlohmann_json::nlohmann_json)
kelmar_target_defaults(kelmar_models)

add_library(kelmar_platform STATIC
  app/platform/value_protector.cpp
  app/platform/user_runtime_directory.cpp
  app/platform/autostart_entry.cpp
  $<$<NOT:$<PLATFORM_ID:Windows>>:app/platform/linux/xdg_autostart_entry.cpp>
  $<$<PLATFORM_ID:Windows>:app/platform/windows/run_key_autostart_entry.cpp>
  app/platform/data_location.cpp
  $<$<PLATFORM_ID:Linux>:app/platform/linux/unix_signal_watcher.cpp>
  $<$<AND:$<PLATFORM_ID:Linux>,$<BOOL:${LIBSECRET_FOUND}>>:app/platform/linux/secret_service_protector.cpp>
  $<$<PLATFORM_ID:Windows>:app/platform/windows/dpapi.cpp>
)
target_include_directories(kelmar_platform PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kelmar_platform PUBLIC Qt6::Core)
# libsecret is loaded when a secret is first asked for: only its headers are used here.
if(LIBSECRET_FOUND)
  target_include_directories(kelmar_platform SYSTEM PRIVATE ${LIBSECRET_INCLUDE_DIRS})
  target_compile_definitions(kelmar_platform PRIVATE KELMAR_HAVE_LIBSECRET)
endif()
if(WIN32)
  target_link_libraries(kelmar_platform PRIVATE crypt32 advapi32)
endif()
kelmar_target_defaults(kelmar_platform)

add_library(kelmar_foundation STATIC
  app/core/app_logger.cpp
  app/core/path_manager.cpp
  app/core/core_defaults_file.cpp
  app/core/password_manager.cpp
  app/core/app_config_manager.cpp
  app/core/shared_config_values.cpp
  app/utils/shared_preferences_util.cpp
  app/adapter/node_adapter.cpp
)
target_include_directories(kelmar_foundation PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kelmar_foundation PUBLIC kelmar_base kelmar_models kelmar_platform Qt6::Core QCoro6::Core)
kelmar_target_defaults(kelmar_foundation)
