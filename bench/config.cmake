# Core configuration document: conversion plus rendering for 1,000 to 10,000 nodes, next to
# the yaml-cpp rendering as the reference.
add_executable(config_bench config_bench.cpp)
target_link_libraries(config_bench PRIVATE kelmar_core yaml-cpp benchmark::benchmark)
kelmar_target_defaults(config_bench)
