/*
 * Converts a node record to and from JSON by expanding the shared field list once for reading and
 * once for writing.
 */
#include "node_model.h"

NodeModel NodeModel::fromJson(const Json &object)
{
    if (!object.is_object()) {
        throw JsonShapeError(std::string("node: expected an object, got ") + object.type_name());
    }
    NodeModel node;
// One reader per kind; KELMAR_NODE_READ pastes the kind onto its own name to choose between them.
#define KELMAR_NODE_READ_Int(member, key) node.member = json::optInt(object, key);
#define KELMAR_NODE_READ_Text(member, key) node.member = json::optText(object, key);
#define KELMAR_NODE_READ(kind, member, key) KELMAR_NODE_READ_##kind(member, key)
    KELMAR_NODE_FIELDS(KELMAR_NODE_READ)
#undef KELMAR_NODE_READ
#undef KELMAR_NODE_READ_Int
#undef KELMAR_NODE_READ_Text
    return node;
}

Json NodeModel::toJson() const
{
    Json out = Json::object();
// Writing needs no split by kind, since json::put is handed the optional itself.
#define KELMAR_NODE_WRITE(kind, member, key) json::put(out, key, member);
    KELMAR_NODE_FIELDS(KELMAR_NODE_WRITE)
#undef KELMAR_NODE_WRITE
    return out;
}

// An id of 0 is present and gives "0", not the empty text.
QString NodeModel::idText() const { return id ? QString::number(*id) : QString(); }
