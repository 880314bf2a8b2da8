/*
 * Builds the tasklist query for one PID and finds the image name in what the command prints.
 * imageNameForPid cuts the output into lines, drops those that are not data rows and gives the
 * rest to splitCsvLine, so a quoted field cannot span two lines.
 */
#include "tasklist_parser.h"

namespace tasklist
{
std::vector<std::string> pidQueryArguments(std::int64_t pid)
{
    return { "/FI", "PID eq " + std::to_string(pid), "/FO", "CSV", "/NH" };
}

std::vector<std::string> splitCsvLine(std::string_view line)
{
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    bool inField = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                // A doubled quote inside quotes stands for one: "a""b" yields a"b. The extra step
                // of i keeps the second quote from ending the field.
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field.push_back('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
            inField = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            // A moved-from string has an unspecified value, so it is emptied before reuse.
            field.clear();
            inField = false;
        } else if (c != '\r' && c != '\n') {
            field.push_back(c);
            inField = true;
        }
    }
    // A trailing comma still yields a last, empty field, while an empty line yields no fields.
    if (inField || !fields.empty()) {
        fields.push_back(std::move(field));
    }
    return fields;
}

std::optional<std::string> imageNameForPid(std::string_view output, std::int64_t pid)
{
    const std::string wanted = std::to_string(pid);
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) {
            end = output.size();
        }
        const std::string_view line = output.substr(start, end - start);
        start = end + 1;
        // Data rows start with a quote; the "no tasks" notice and blank lines do not.
        if (line.empty() || line.front() != '"') {
            continue;
        }
        const auto fields = splitCsvLine(line);
        // The whole PID field is compared as text, so 12 does not match a row for 123.
        if (fields.size() >= 2 && fields[1] == wanted && !fields[0].empty()) {
            return fields[0];
        }
    }
    return std::nullopt;
}
} // namespace tasklist
