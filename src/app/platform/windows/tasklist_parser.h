#pragma once

// Qt-free readers for the output of the Windows "tasklist" command, so that they can be
// tested anywhere with recorded outputs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tasklist
{
// The arguments that ask for one PID in a form we can read back: CSV without a header.
[[nodiscard]] std::vector<std::string> pidQueryArguments(std::int64_t pid);

// The fields of one CSV line as tasklist writes it: every field quoted, "" for a quote.
[[nodiscard]] std::vector<std::string> splitCsvLine(std::string_view line);

// The image name of the row whose PID column is `pid`; none when tasklist reported no match
// (its "INFO: No tasks are running..." line, in any language) or printed nothing.
[[nodiscard]] std::optional<std::string> imageNameForPid(std::string_view output, std::int64_t pid);

// The arguments that list every process of one image name, CSV without a header.
[[nodiscard]] std::vector<std::string> imageQueryArguments(std::string_view imageName);

// The PIDs of the rows whose image name is `imageName` (compared without regard to case, as
// Windows names files).
[[nodiscard]] std::vector<std::int64_t> pidsForImageName(std::string_view output, std::string_view imageName);
} // namespace tasklist
