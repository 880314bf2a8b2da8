#include "config_generator.h"

#include "path_manager.h"

ConfigGenerator &ConfigGenerator::getInstance()
{
    static ConfigGenerator instance(PathManager::getInstance());
    return instance;
}
