#include "helper_manager.h"

#include "app/base/single_instance.h"
#include "path_manager.h"

HelperManager &HelperManager::getInstance() { return SingleInstance<HelperManager>::get(); }
