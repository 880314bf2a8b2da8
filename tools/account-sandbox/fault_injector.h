#pragma once

#include "sandbox_json.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// A fault set on one path. Applied in this order: the delay, then the first of drop, status,
// "ret" 0, body; a fault with only a delay lets the request be served normally afterwards.
struct Fault {
    int delayMs = 0;
    // Close the connection without an answer.
    bool drop = false;
    // Answer with this HTTP status (the body, if given, or a failure envelope).
    std::optional<int> status;
    // Answer 200 {"ret": 0} with "msg" when given.
    bool ret0 = false;
    std::optional<QString> msg;
    // Answer 200 with exactly these bytes (need not be an envelope, nor JSON).
    std::optional<QByteArray> body;
    // How many requests it applies to; -1 for all of them.
    int times = -1;

    [[nodiscard]] Json toJson() const;
};

// Faults per path, set at start (--fault) or at run time (POST /__sandbox/faults).
class FaultInjector
{
public:
    // {"path": "/api/...", "delay_ms": n, "drop": bool, "status": n, "ret0": bool, "msg": text,
    //  "body": text or any JSON value, "times": n}. Returns an error text for a bad spec.
    std::optional<QString> add(const Json &spec);
    void clear() { m_faults.clear(); }
    // The fault for `path`, counting this request against its "times".
    std::optional<Fault> take(const QString &path);
    [[nodiscard]] Json toJson() const;

private:
    QHash<QString, Fault> m_faults;
};
