/*
 * Defines the node record from a single table of fields. The table is expanded below to declare
 * the members, and again in fromJson and toJson to read and write them, so a member, its kind and
 * its JSON key are tied together in one row. The record is a plain value: it can be copied,
 * compared and carried in a QVariant. Absence is kept apart from emptiness throughout, because
 * each field is an optional.
 */
#pragma once

#include "json.h"

#include <QMetaType>
#include <QString>

#include <optional>

// The node fields in JSON order: (kind, member, JSON key). One list, so reading and writing
// can never drift apart.
#define KELMAR_NODE_FIELDS(X)                                                                                          \
    X(Int, id, "id")                                                                                                   \
    X(Text, name, "name")                                                                                              \
    X(Text, host, "host")                                                                                              \
    X(Text, group, "group")                                                                                            \
    X(Text, type, "type")                                                                                              \
    X(Int, port, "port")                                                                                               \
    X(Text, passwd, "passwd")                                                                                          \
    X(Text, sni, "sni")                                                                                                \
    X(Int, udp, "udp")                                                                                                 \
    X(Text, ip, "ip")                                                                                                  \
    X(Int, onlineUsers, "online_users")                                                                                \
    X(Text, countryCode, "country_code")                                                                               \
    X(Text, uuid, "uuid")                                                                                              \
    X(Text, method, "method")                                                                                          \
    X(Int, v2AlterId, "v2_alter_id")                                                                                   \
    X(Text, v2Net, "v2_net")                                                                                           \
    X(Text, v2Type, "v2_type")                                                                                         \
    X(Text, v2Host, "v2_host")                                                                                         \
    X(Text, v2Path, "v2_path")                                                                                         \
    X(Text, v2Tls, "v2_tls")                                                                                           \
    X(Text, v2Sni, "v2_sni")                                                                                           \
    X(Int, vless, "vless")                                                                                             \
    X(Text, leables, "leables")                                                                                        \
    X(Int, trafficRate, "traffic_rate")                                                                                \
    X(Text, vlessPulkey, "vless_pulkey")                                                                               \
    X(Text, flow, "flow")                                                                                              \
    X(Text, fingerprint, "fingerprint")                                                                                \
    X(Text, publicKey, "public_key")                                                                                   \
    X(Text, shortId, "short_id")                                                                                       \
    X(Text, serverName, "server_name")                                                                                 \
    X(Int, reality, "reality")

// One server node as the account service delivers it. Every field is optional.
struct NodeModel {
// The member helpers, one per kind in the table. A new kind needs a helper here and a matching
// reader in fromJson, or the pasted macro name will not resolve; toJson ignores the kind.
#define KELMAR_NODE_MEMBER_Int(member) std::optional<int> member;
#define KELMAR_NODE_MEMBER_Text(member) std::optional<QString> member;
// Pastes the kind onto the helper's name and drops the key, which plays no part in a declaration.
// For example X(Int, port, "port") becomes KELMAR_NODE_MEMBER_Int(port), and that becomes
// std::optional<int> port;.
#define KELMAR_NODE_MEMBER(kind, member, key) KELMAR_NODE_MEMBER_##kind(member)
    // Members are declared in table order, so moving a row also changes the layout and the order
    // in which operator== compares. The helpers are undefined right after this, which keeps their
    // names out of the files that include this header.
    KELMAR_NODE_FIELDS(KELMAR_NODE_MEMBER)
#undef KELMAR_NODE_MEMBER
#undef KELMAR_NODE_MEMBER_Int
#undef KELMAR_NODE_MEMBER_Text

    // Numbers are truncated to integers; a value of the wrong kind throws JsonShapeError.
    [[nodiscard]] static NodeModel fromJson(const Json &object);
    // Emits the fields in table order under the same keys that fromJson reads.
    [[nodiscard]] Json toJson() const;
    // The node's identity in the configuration: the decimal id, or "" without one.
    [[nodiscard]] QString idText() const;

    // Compares all the members, the ones no screen shows included. An absent text and a present
    // empty text are different, although both may look the same once displayed.
    bool operator==(const NodeModel &) const = default;
};

// Has to stay at global scope and after the complete struct, since the meta-type needs the full
// definition to copy and destroy values.
Q_DECLARE_METATYPE(NodeModel)
