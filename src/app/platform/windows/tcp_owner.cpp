#include "tcp_owner.h"

// winsock2.h must come before windows.h, and iphlpapi.h needs both.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>

#include <vector>

std::optional<std::uint32_t> tcpowner::loopbackConnectionOwner(std::uint16_t localPort, std::uint16_t remotePort)
{
    DWORD size = 0;
    std::vector<unsigned char> buffer;
    DWORD status = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between the size query and the read; a few tries are enough.
    for (int attempt = 0; attempt < 4 && status == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size);
        status = GetExtendedTcpTable(
            buffer.empty() ? nullptr : buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    }
    if (status != NO_ERROR) {
        return std::nullopt;
    }
    const auto *table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID &row = table->table[i];
        if (ntohs(static_cast<u_short>(row.dwLocalPort)) == localPort
            && ntohs(static_cast<u_short>(row.dwRemotePort)) == remotePort
            && row.dwRemoteAddr == htonl(INADDR_LOOPBACK)) {
            return row.dwOwningPid;
        }
    }
    return std::nullopt;
}
