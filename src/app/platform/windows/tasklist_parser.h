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
} // namespace tasklist
