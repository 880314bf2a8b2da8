# A test that fails, saying why: cmake -DMESSAGE=<text> -P fail_with_message.cmake
message(FATAL_ERROR "${MESSAGE}")
