#include "tasklist_parser.h"

#include <algorithm>
#include <cctype>
#include <charconv>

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

namespace
{
// Calls `row` with the fields of every data row of a CSV listing.
template <typename Row> void forEachRow(std::string_view output, Row row)
{
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) {
            end = output.size();
        }
        const std::string_view line = output.substr(start, end - start);
        start = end + 1;
        // Data rows start with a quote; the "no tasks" notice and blank lines do not.
        if (!line.empty() && line.front() == '"') {
            row(splitCsvLine(line));
        }
    }
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}
} // namespace

std::vector<std::string> imageQueryArguments(std::string_view imageName)
{
    return { "/FI", "IMAGENAME eq " + std::string(imageName), "/FO", "CSV", "/NH" };
}

std::vector<std::int64_t> pidsForImageName(std::string_view output, std::string_view imageName)
{
    std::vector<std::int64_t> pids;
    forEachRow(output, [&](const std::vector<std::string> &fields) {
        std::int64_t pid = 0;
        if (fields.size() < 2 || !equalIgnoringCase(fields[0], imageName)) {
            return;
        }
        const auto [end, error] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), pid);
        if (error == std::errc() && end == fields[1].data() + fields[1].size() && pid > 0) {
            pids.push_back(pid);
        }
    });
    return pids;
}

std::optional<std::string> imageNameForPid(std::string_view output, std::int64_t pid)
{
    const std::string wanted = std::to_string(pid);
    std::optional<std::string> image;
    forEachRow(output, [&](const std::vector<std::string> &fields) {
        if (!image && fields.size() >= 2 && fields[1] == wanted && !fields[0].empty()) {
            image = fields[0];
        }
    });
    return image;
}
} // namespace tasklist
