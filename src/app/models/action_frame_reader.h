#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Cuts the byte stream from the core into messages: UTF-8 JSON objects, each followed by a
// line feed. Chunks may split a message anywhere, also inside a multi-byte character; a
// final message that is already complete JSON is taken before its line feed arrives.
class ActionFrameReader
{
public:
    // What is kept of the buffer after a failure.
    static constexpr qsizetype kTrimmedSize = 1024;
    // An unfinished message longer than this is given up: nothing the core sends comes close,
    // and without a bound a peer that never sends a line feed would grow the buffer forever.
    static constexpr qsizetype kMaxUnfinishedSize = 8 * 1024 * 1024;

    struct Outcome {
        // Texts of the messages completed by this chunk, in order.
        QStringList messages;
        // Set when the buffer had to be cut back.
        std::optional<QString> error;
    };

    Outcome feed(const QByteArray &chunk);
    void clear() { m_buffer.clear(); }

    [[nodiscard]] qsizetype bufferSize() const { return m_buffer.size(); }
    [[nodiscard]] const QByteArray &buffer() const { return m_buffer; }

private:
    QByteArray m_buffer;
};
