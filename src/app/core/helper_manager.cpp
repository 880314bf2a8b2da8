/*
 * Builds the shared HelperManager on first use, around the shared PathManager.
 */
#include "helper_manager.h"

#include "path_manager.h"

HelperManager &HelperManager::getInstance()
{
    static HelperManager instance(PathManager::getInstance());
    return instance;
}
