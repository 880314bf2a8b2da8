#pragma once

// The values that travel over method channels. Qt-free: the plug-ins and the Windows
// cross-build use the same definition as the client.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace engine
{
class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

// One channel value: null, bool, 32/64-bit integer, double, UTF-8 text, the four typed
// lists, a list or a map of values. Holds its variant instead of deriving from it: the
// standard comparison operators of a variant that contains itself do not compile.
class EncodableValue
{
public:
    using Variant
        = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string, std::vector<std::uint8_t>,
            std::vector<std::int32_t>, std::vector<std::int64_t>, std::vector<double>, EncodableList, EncodableMap>;

    EncodableValue() = default;
    // Without this a string literal would pick the bool alternative.
    EncodableValue(const char *text)
        : m_value(std::string(text))
    {
    }
    template <typename T>
    requires(
        !std::is_same_v<std::decay_t<T>,
            EncodableValue> && !std::is_same_v<std::decay_t<T>, const char *> && std::is_constructible_v<Variant, T &&>)
        EncodableValue(T &&value)
        : m_value(std::forward<T>(value))
    {
    }

    [[nodiscard]] const Variant &variant() const { return m_value; }
    [[nodiscard]] std::size_t index() const { return m_value.index(); }
    [[nodiscard]] bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }

    template <typename T> [[nodiscard]] const T *getIf() const { return std::get_if<T>(&m_value); }

    // An integer of either width; empty for every other type.
    [[nodiscard]] std::optional<std::int64_t> integer() const
    {
        if (const auto *small = getIf<std::int32_t>()) {
            return *small;
        }
        if (const auto *large = getIf<std::int64_t>()) {
            return *large;
        }
        return std::nullopt;
    }

    // The entry under a text key of a map value; nullptr when this is no map or the key is missing.
    [[nodiscard]] const EncodableValue *find(const std::string &key) const
    {
        const auto *map = getIf<EncodableMap>();
        if (!map) {
            return nullptr;
        }
        const auto entry = map->find(EncodableValue(key));
        return entry == map->end() ? nullptr : &entry->second;
    }

    friend bool operator==(const EncodableValue &a, const EncodableValue &b)
    {
        if (a.index() != b.index()) {
            return false;
        }
        return std::visit(
            [&b](const auto &left) {
                using T = std::decay_t<decltype(left)>;
                const T &right = *std::get_if<T>(&b.m_value);
                if constexpr (std::is_same_v<T, std::monostate>) {
                    return true;
                } else if constexpr (std::is_same_v<T, EncodableList>) {
                    return std::equal(left.begin(), left.end(), right.begin(), right.end());
                } else if constexpr (std::is_same_v<T, EncodableMap>) {
                    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                        [](const auto &x, const auto &y) { return x.first == y.first && x.second == y.second; });
                } else {
                    return left == right;
                }
            },
            a.m_value);
    }

    // Orders by type first, then by value; lists and maps compare element by element.
    friend bool operator<(const EncodableValue &a, const EncodableValue &b)
    {
        if (a.index() != b.index()) {
            return a.index() < b.index();
        }
        return std::visit(
            [&b](const auto &left) {
                using T = std::decay_t<decltype(left)>;
                const T &right = *std::get_if<T>(&b.m_value);
                if constexpr (std::is_same_v<T, std::monostate>) {
                    return false;
                } else if constexpr (std::is_same_v<T, EncodableList>) {
                    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
                } else if constexpr (std::is_same_v<T, EncodableMap>) {
                    return std::lexicographical_compare(
                        left.begin(), left.end(), right.begin(), right.end(), [](const auto &x, const auto &y) {
                            if (x.first < y.first) {
                                return true;
                            }
                            if (y.first < x.first) {
                                return false;
                            }
                            return x.second < y.second;
                        });
                } else {
                    return left < right;
                }
            },
            a.m_value);
    }
    friend bool operator!=(const EncodableValue &a, const EncodableValue &b) { return !(a == b); }

private:
    Variant m_value;
};

// A readable rendering for logs and test failures: {"port": 10090, "bypassDomain": []}.
std::string describe(const EncodableValue &value);
} // namespace engine
