# The account service client: records, error classification, server choice, error dialog.
kelmar_add_gtest(account_records_test account SOURCES account_records_test.cpp LIBS kelmar_models)
kelmar_add_gtest(account_http_errors_test account SOURCES account_http_errors_test.cpp LIBS kelmar_network)
target_compile_definitions(account_http_errors_test PRIVATE KELMAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
kelmar_add_gtest(account_error_handler_test account SOURCES account_error_handler_test.cpp LIBS kelmar_network)
