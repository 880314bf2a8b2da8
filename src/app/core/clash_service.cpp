#include "clash_service.h"

#include <stdexcept>

ClashService &ClashService::getInstance()
{
    static auto *instance = new ClashService; // lives as long as the process; never destroyed after the event loop
    return *instance;
}

QCoro::Task<bool> ClashService::startup(QString, int)
{
    throw std::runtime_error("核心通道尚未实现");
    co_return false;
}

QCoro::Task<> ClashService::shutdown()
{
    co_return;
}
