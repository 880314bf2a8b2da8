#pragma once

// Qt-free: the owner of a loopback TCP connection, from the system's connection table.

#include <cstdint>
#include <optional>

namespace tcpowner
{
// The process that holds the local end `localPort` of a connection to `remotePort` on
// 127.0.0.1; none when there is no such connection or the table cannot be read.
[[nodiscard]] std::optional<std::uint32_t> loopbackConnectionOwner(std::uint16_t localPort, std::uint16_t remotePort);
} // namespace tcpowner
