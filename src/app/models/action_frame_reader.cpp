#include "action_frame_reader.h"

#include <nlohmann/json.hpp>

namespace
{
bool isBlank(QByteArrayView piece) { return piece.trimmed().isEmpty(); }

// A message is a JSON object, so an unfinished piece whose last visible character is not
// "}" cannot be complete yet; this spares a parse attempt for almost every partial chunk.
bool mayBeComplete(QByteArrayView piece)
{
    const QByteArrayView trimmed = piece.trimmed();
    return !trimmed.isEmpty() && trimmed.back() == '}';
}

bool isCompleteJson(QByteArrayView piece)
{
    // Decoding first replaces malformed sequences, as for every other piece.
    const QByteArray text = QString::fromUtf8(piece).toUtf8();
    return nlohmann::json::accept(text.constData(), text.constData() + text.size());
}
} // namespace

ActionFrameReader::Outcome ActionFrameReader::feed(const QByteArray &chunk)
{
    Outcome outcome;
    const qsizetype searchFrom = m_buffer.size();
    m_buffer.append(chunk);

    // A line feed byte never occurs inside a multi-byte UTF-8 sequence, so cutting the raw
    // bytes at line feeds is the same as decoding first and cutting the text.
    const qsizetype lineFeedInChunk = chunk.lastIndexOf('\n');
    if (lineFeedInChunk >= 0) {
        const qsizetype lastLineFeed = searchFrom + lineFeedInChunk;
        qsizetype start = 0;
        while (start <= lastLineFeed) {
            const qsizetype end = m_buffer.indexOf('\n', start);
            const QByteArrayView piece(m_buffer.constData() + start, end - start);
            if (!isBlank(piece)) {
                outcome.messages.append(QString::fromUtf8(piece));
            }
            start = end + 1;
        }
        m_buffer.remove(0, lastLineFeed + 1);
    }

    const QByteArrayView last(m_buffer);
    if (isBlank(last)) {
        m_buffer.clear();
    } else if (mayBeComplete(last) && isCompleteJson(last)) {
        outcome.messages.append(QString::fromUtf8(last));
        m_buffer.clear();
    } else if (m_buffer.size() > kMaxUnfinishedSize) {
        outcome.error = QStringLiteral("未完成的消息超过 %1 字节").arg(kMaxUnfinishedSize);
        m_buffer = m_buffer.right(kTrimmedSize);
    }
    return outcome;
}
