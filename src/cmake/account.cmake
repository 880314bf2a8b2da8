# The account service client: HTTP client, account API and records.
add_library(kelmar_account INTERFACE)
target_link_libraries(kelmar_account INTERFACE kelmar_foundation Qt6::Network QCoro6::Network)
