#include "tray_manager_wrapper.h"

TrayManagerWrapper &TrayManagerWrapper::getInstance()
{
    static auto *instance
        = new TrayManagerWrapper; // lives as long as the process; never destroyed after the event loop
    return *instance;
}

bool TrayManagerWrapper::initialize() { return false; }

void TrayManagerWrapper::dispose() { }
