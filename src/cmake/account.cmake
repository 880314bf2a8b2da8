# The account service client: HTTP client, account API and records.

add_library(kelmar_account STATIC
  app/network/api_servers.cpp
  app/network/http_transport_error.cpp
  app/network/http_exception.cpp
  app/network/http_transport.cpp
  app/network/http_client.cpp
  app/network/error_handler_service.cpp
  app/services/api_service.cpp
)
target_link_libraries(kelmar_account PUBLIC kelmar_foundation Qt6::Network QCoro6::Network)
kelmar_target_defaults(kelmar_account)
