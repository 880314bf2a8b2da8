// The log viewer's reading of files, on real files in a temporary directory: what one look
// reads of a file, and what it makes of a file that grew, went, came back or was replaced.

#include "app/modules/logs/controllers/log_file_reader.h"
#include "log_test_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace logfiles;
using Change = LogFileRead::Change;

namespace
{
QStringList textsOf(const std::vector<LogLine> &lines)
{
    QStringList texts;
    for (const LogLine &line : lines) {
        texts.append(line.text);
    }
    return texts;
}

// Every line of `records`, as the file holds them one a line.
QStringList physicalLines(const QStringList &records)
{
    // A record with stack lines has line feeds inside it, so joining and splitting again gives one
    // entry for each line of the file.
    return records.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
}

// Each case gives parseLine one line and the level carried from the line before. A line that
// starts a record takes its own level over the carried one, as the debug record after an error
// shows. Other lines take the carried level, or none, and are marked as continuations.
TEST(LogLineParsing, ARecordsFirstLineHasItsLevelAndItsFurtherLinesCarryIt)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        std::optional<LogLevel> carried;
        std::optional<LogLevel> level;
        bool continuation;
    };
    const QByteArray info = record(LogLevel::info, QStringLiteral("应用启动")).toUtf8();
    // Two cases look like records and are not: the TRACE line keeps the carried warning, and the
    // line with a date but no time of day has nothing to carry and stays without a level.
    const Case cases[] = {
        { "an info record", info, std::nullopt, LogLevel::info, false },
        { "a debug record", record(LogLevel::debug, QStringLiteral("d")).toUtf8(), LogLevel::error, LogLevel::debug,
            false },
        { "a warning record", record(LogLevel::warning, QStringLiteral("w")).toUtf8(), std::nullopt, LogLevel::warning,
            false },
        { "an error record", record(LogLevel::error, QStringLiteral("e")).toUtf8(), std::nullopt, LogLevel::error,
            false },
        { "a stack line under an error", "    at main.cpp:12", LogLevel::error, LogLevel::error, true },
        { "a line before any record", "started by hand", std::nullopt, std::nullopt, true },
        { "a record written on Windows", info + '\r', std::nullopt, LogLevel::info, false },
        { "an unknown level", "[2025-03-05 10:00:00.007] [TRACE] [APP] x", LogLevel::warning, LogLevel::warning, true },
        { "a bracket that only looks like a time", "[2025-03-05] [INFO] [APP] x", std::nullopt, std::nullopt, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const LogLine line = LogFileReader::parseLine(c.bytes, c.carried);
        EXPECT_EQ(line.level, c.level);
        EXPECT_EQ(line.continuation, c.continuation);
        // Asked of every case, but it is the Windows one, whose bytes end in a carriage return,
        // that puts it to the test.
        EXPECT_FALSE(line.text.endsWith(QLatin1Char('\r')));
    }
}

TEST(LogLineParsing, ALongLineIsCutAtTheLimitWithoutSplittingACharacter)
{
    const QString ascii = LogFileReader::parseLine(QByteArray(5000, 'x'), std::nullopt).text;
    // The one character more is the ellipsis, U+2026, that marks the cut.
    EXPECT_EQ(ascii.size(), LogFileReader::kMaxLineLength + 1);
    EXPECT_TRUE(ascii.endsWith(QChar(0x2026)));

    // Three bytes each: the cut of the bytes falls inside none of them.
    const QString wide = LogFileReader::parseLine(QString(3000, QChar(0x65E5)).toUtf8(), std::nullopt).text;
    // The limit counts characters, not bytes: 9000 bytes of wide text end at the same length as
    // 5000 of ASCII.
    EXPECT_EQ(wide.size(), LogFileReader::kMaxLineLength + 1);
    // A character cut in the middle would decode to the replacement character.
    EXPECT_FALSE(wide.contains(QChar(QChar::ReplacementCharacter)));

    // Below the limit the text comes back unchanged, without an ellipsis.
    const QString shortLine = LogFileReader::parseLine(QByteArray(100, 'y'), std::nullopt).text;
    EXPECT_EQ(shortLine, QString(100, QLatin1Char('y')));
}

// Gives each test a temporary directory of its own, removed with the fixture. path() names a file
// there but does not create it, so a test decides when the file exists.
class LogFileReading : public ::testing::Test
{
protected:
    QString path() const { return dir.filePath(QStringLiteral("app_20250305.log")); }

    QTemporaryDir dir;
};

TEST_F(LogFileReading, ASmallFileIsReadWholeThenOnlyWhatWasWrittenSince)
{
    const QStringList first { record(LogLevel::info, QStringLiteral("one"), 1),
        record(LogLevel::error, QStringLiteral("two"), 2, QStringLiteral("    at a\n    at b")) };
    ASSERT_TRUE(replace(path(), linesOf(first)));

    // A default position stands for no file opened yet, so the first look reports opened. Each
    // later look is given the position that an earlier one returned.
    LogFileRead read = LogFileReader::poll({}, path());
    EXPECT_EQ(read.change, Change::opened);
    EXPECT_EQ(textsOf(read.lines), physicalLines(first));
    EXPECT_TRUE(read.position.readFromStart());
    // The file ends in a line feed, so no unfinished line is left over and the end is the file's
    // size.
    EXPECT_EQ(read.position.end, QFile(path()).size());

    EXPECT_EQ(LogFileReader::poll(read.position, path()).change, Change::unchanged);

    // The stack's further lines written later still belong to the error record.
    ASSERT_TRUE(append(path(), "    at c\n" + linesOf({ record(LogLevel::warning, QStringLiteral("three"), 3) })));
    const LogFileRead grown = LogFileReader::poll(read.position, path());
    EXPECT_EQ(grown.change, Change::grew);
    // Just the two new lines, not the four read before them.
    ASSERT_EQ(grown.lines.size(), 2U);
    EXPECT_EQ(grown.lines[0].text, QStringLiteral("    at c"));
    EXPECT_EQ(grown.lines[0].level, LogLevel::error);
    EXPECT_TRUE(grown.lines[0].continuation);
    EXPECT_EQ(grown.lines[1].level, LogLevel::warning);
    // Growth moves the end of what was read; the beginning stays where it was.
    EXPECT_EQ(grown.position.begin, 0);
}

TEST_F(LogFileReading, ALineIsReadOnceItsLineFeedIsWritten)
{
    ASSERT_TRUE(replace(path(), linesOf({ record(LogLevel::info, QStringLiteral("whole")) })));
    const LogFileRead read = LogFileReader::poll({}, path());
    const QByteArray half = record(LogLevel::info, QStringLiteral("half written"), 1).toUtf8();
    // The first 20 bytes go in without a line feed, as a look would find them while the logger is
    // still writing.
    ASSERT_TRUE(append(path(), half.first(20)));

    const LogFileRead early = LogFileReader::poll(read.position, path());
    EXPECT_EQ(early.change, Change::unchanged);
    // The end stays before the unfinished line. Had it moved past those 20 bytes, the next look
    // would return the line without its beginning.
    EXPECT_EQ(early.position.end, read.position.end);

    ASSERT_TRUE(append(path(), half.sliced(20) + '\n'));
    const LogFileRead late = LogFileReader::poll(early.position, path());
    EXPECT_EQ(late.change, Change::grew);
    // One whole line, with the 20 bytes seen earlier included.
    EXPECT_EQ(textsOf(late.lines), QStringList { QString::fromUtf8(half) });
}

// The first look reads the end of the file from the start of a record, also where the piece it
// reads begins inside a stack; the looks further back then add the rest, record by record,
// until the whole file is read in its order.
TEST_F(LogFileReading, ALargeFileIsReadFromItsEndThenBackToItsStartRecordByRecord)
{
    QStringList records;
    for (int i = 0; i < 40000; ++i) {
        // Records 0, 7, 14 and so on are errors with two stack lines each: 5715 of the 40000,
        // which makes 51430 lines in the file. Pieces cut at a fixed size can therefore begin
        // inside a stack.
        const bool failing = i % 7 == 0;
        records.append(record(failing ? LogLevel::error : LogLevel::info, QStringLiteral("记录 %1").arg(i), i,
            failing ? std::optional(QStringLiteral("    at frame %1\n    at frame %2").arg(i).arg(i + 1))
                    : std::nullopt));
    }
    ASSERT_TRUE(replace(path(), linesOf(records)));
    const qint64 size = QFile(path()).size();
    // Holds the test to its premise: a much smaller file would leave little or nothing for the
    // looks further back.
    ASSERT_GT(size, 2 * LogFileReader::kEarlierBytes);

    LogFileRead read = LogFileReader::poll({}, path());
    ASSERT_EQ(read.change, Change::opened);
    // The piece read from the end is moved forward to the start of a record, so it begins after
    // the point that lies kTailBytes before the end.
    EXPECT_GT(read.position.begin, size - LogFileReader::kTailBytes);
    EXPECT_EQ(read.position.end, size);
    ASSERT_FALSE(read.lines.empty());
    EXPECT_FALSE(read.lines.front().continuation);
    EXPECT_EQ(read.lines.back().text, physicalLines(records).last());

    std::vector<LogLine> all = read.lines;
    LogFilePosition position = read.position;
    int looks = 0;
    // The count of looks stops the loop if the start is never reached; the comparison of the texts
    // below then fails instead of the test hanging.
    while (position.begin > 0 && looks++ < 100) {
        LogFileRead earlier = LogFileReader::readEarlier(position);
        ASSERT_EQ(earlier.change, Change::earlier);
        // Each look must make progress, and by no more than kEarlierBytes, since the beginning of
        // one piece is the end of the next one back.
        EXPECT_LT(earlier.position.begin, position.begin);
        EXPECT_GE(earlier.position.begin, position.begin - LogFileReader::kEarlierBytes);
        ASSERT_FALSE(earlier.lines.empty());
        EXPECT_FALSE(earlier.lines.front().continuation);
        // Put in front of what is held, so the lines stay in the order of the file.
        all.insert(all.begin(), earlier.lines.begin(), earlier.lines.end());
        position = earlier.position;
    }
    EXPECT_EQ(textsOf(all), physicalLines(records));
    // Each stack line has its error's level.
    for (const LogLine &line : all) {
        // Only errors were written with further lines, so a continuation with another level, or
        // none, would mean that a cut had parted it from its record.
        if (line.continuation) {
            ASSERT_EQ(line.level, LogLevel::error) << line.text.toStdString();
        }
    }
    // With the beginning at 0 there is nothing further back to read.
    EXPECT_EQ(LogFileReader::readEarlier(position).change, Change::unchanged);
}

// What a look finds after the file under the viewer changed other than by growing.
TEST_F(LogFileReading, AFileThatChangedOtherThanByGrowingIsOpenedAfresh)
{
    const QByteArray before = linesOf(
        { record(LogLevel::info, QStringLiteral("old one"), 1), record(LogLevel::info, QStringLiteral("old two"), 2) });
    // As long as the old lines, and different from their first bytes on.
    const QByteArray after = linesOf(
        { record(LogLevel::info, QStringLiteral("new one"), 3), record(LogLevel::info, QStringLiteral("new two"), 4) });
    // The case of equal length depends on this: if the sizes differed, the size alone could give
    // the rewrite away.
    ASSERT_EQ(after.size(), before.size());
    struct Case {
        const char *what;
        std::function<bool()> change;
        QByteArray shows;
    };
    const Case cases[] = {
        { "truncated", [this] { return replace(path(), {}); }, {} },
        { "truncated and written again, shorter",
            [this, &after] { return replace(path(), after.first(after.indexOf('\n') + 1)); },
            after.first(after.indexOf('\n') + 1) },
        { "rewritten to the same length", [this, &after] { return replace(path(), after); }, after },
        { "deleted and written again, longer",
            [this, &after] { return QFile::remove(path()) && replace(path(), after + after); }, after + after },
        { "grown by more than is read through",
            [this, &before] {
                // The growth exceeds kMaxGrowthBytes, so the file is opened afresh from its end.
                // The run of x starts no record and is passed over, which leaves the two records
                // after it.
                return append(path(), QByteArray(LogFileReader::kMaxGrowthBytes + 10, 'x') + '\n' + before);
            },
            before },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the old records back for each case, so that the position taken next belongs to them
        // and not to the file the previous case left.
        ASSERT_TRUE(replace(path(), before));
        const LogFileRead first = LogFileReader::poll({}, path());
        ASSERT_TRUE(c.change());
        const LogFileRead read = LogFileReader::poll(first.position, path());
        EXPECT_EQ(read.change, Change::opened);
        // linesOf puts the line feeds back, so the lines can be compared with the file's bytes.
        // The truncated file gives no lines yet counts as opened, not missing.
        EXPECT_EQ(linesOf(textsOf(read.lines)), c.shows);
        EXPECT_EQ(read.position.end, QFile(path()).size());
    }
}

TEST_F(LogFileReading, AFileThatGoesIsMissingOnceAndOpenedWhenItComesBack)
{
    ASSERT_TRUE(replace(path(), linesOf({ record(LogLevel::info, QStringLiteral("before")) })));
    const LogFileRead first = LogFileReader::poll({}, path());
    ASSERT_TRUE(QFile::remove(path()));

    const LogFileRead gone = LogFileReader::poll(first.position, path());
    EXPECT_EQ(gone.change, Change::missing);
    // The closed position is what keeps the loss from being reported again: the next poll starts
    // from it and finds nothing changed.
    EXPECT_FALSE(gone.position.open);
    EXPECT_EQ(LogFileReader::poll(gone.position, path()).change, Change::unchanged);
    EXPECT_EQ(LogFileReader::readEarlier(gone.position).change, Change::unchanged);

    const QString again = record(LogLevel::error, QStringLiteral("after"), 5);
    ASSERT_TRUE(replace(path(), linesOf({ again })));
    // From a closed position a file that exists is opened like on a first look, with its lines
    // read from the start.
    const LogFileRead back = LogFileReader::poll(gone.position, path());
    EXPECT_EQ(back.change, Change::opened);
    EXPECT_EQ(textsOf(back.lines), QStringList { again });

    // Another path (the logger's files cleaned and opened under a new day) is another file.
    const QString next = dir.filePath(QStringLiteral("app_20250306.log"));
    ASSERT_TRUE(replace(next, linesOf({ record(LogLevel::info, QStringLiteral("next day")) })));
    EXPECT_EQ(LogFileReader::poll(back.position, next).change, Change::opened);
}

TEST_F(LogFileReading, ALookBackAtAFileReplacedMeanwhileOpensTheNewOne)
{
    QStringList records;
    for (int i = 0; i < 5000; ++i) {
        records.append(record(LogLevel::info, QStringLiteral("line %1").arg(i), i));
    }
    ASSERT_TRUE(replace(path(), linesOf(records)));
    const LogFileRead first = LogFileReader::poll({}, path());
    // Without unread lines before the first piece, the look back would have nothing to do and
    // would not notice the new file.
    ASSERT_GT(first.position.begin, 0);

    const QStringList fresh { record(LogLevel::warning, QStringLiteral("fresh"), 9000) };
    ASSERT_TRUE(QFile::remove(path()));
    // The new file holds the old records after one fresh one, so it is longer and the old offsets
    // still fall inside it. Reading on from them would mix lines of two files.
    ASSERT_TRUE(replace(path(), linesOf(fresh) + linesOf(records)));
    // readEarlier gets no path, only the position. It reports opened and not earlier, which tells
    // the caller to replace its lines instead of adding to them.
    const LogFileRead read = LogFileReader::readEarlier(first.position);
    EXPECT_EQ(read.change, Change::opened);
    // What comes back is the end of the new file, not a piece from further back.
    EXPECT_EQ(read.lines.back().text, records.last());
    EXPECT_EQ(read.position.end, QFile(path()).size());
}
} // namespace
