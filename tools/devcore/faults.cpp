/*
 * Reads the fault settings from environment variables into a Faults value, where a variable that
 * is missing or cannot be used leaves the default in place.
 */
#include "faults.h"

#include <QProcessEnvironment>
#include <QStringList>

namespace
{
// "getProxies, getTraffic," gives two names: the empty part after the last comma is skipped and
// the blank before the second name is trimmed.
QSet<QString> nameSet(const QString &text)
{
    QSet<QString> names;
    const auto parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        names.insert(part.trimmed());
    }
    return names;
}
} // namespace

Faults Faults::fromEnvironment()
{
    const auto environment = QProcessEnvironment::systemEnvironment();
    const auto value = [&environment](const char *name) { return environment.value(QString::fromLatin1(name)); };
    Faults faults;

    bool ok = false;
    // toInt() sets ok to false for missing or non-numeric text. Zero is accepted here and means an
    // exit as soon as the event loop runs.
    const int exitAfter = value("DEVCORE_EXIT_AFTER_MS").toInt(&ok);
    if (ok && exitAfter >= 0) {
        faults.exitAfterMs = exitAfter;
    }
    const int exitCode = value("DEVCORE_EXIT_CODE").toInt(&ok);
    if (ok) {
        faults.exitCode = exitCode;
    }
    faults.ignoreTerminate = value("DEVCORE_IGNORE_TERM") == QStringLiteral("1");
    faults.silentActions = nameSet(value("DEVCORE_SILENT_ACTIONS"));
    const int delay = value("DEVCORE_REPLY_DELAY_MS").toInt(&ok);
    if (ok && delay > 0) {
        faults.replyDelayMs = delay;
    }
    const QString frame = value("DEVCORE_FRAME_FAULT");
    // The match is exact and case-sensitive; other text leaves the frame fault at none.
    if (frame == QStringLiteral("split")) {
        faults.frame = Frame::split;
    } else if (frame == QStringLiteral("coalesce")) {
        faults.frame = Frame::coalesce;
    } else if (frame == QStringLiteral("garble")) {
        faults.frame = Frame::garble;
    }
    faults.frameActions = nameSet(value("DEVCORE_FRAME_FAULT_ACTIONS"));
    return faults;
}
