// The connections controller on a scripted core and the manual clock, and the texts of its
// cards.

#include "app/core/app_logger.h"
#include "app/modules/connections/controllers/connection_card.h"
#include "app/modules/connections/controllers/connections_controller.h"
#include "app/widgets/notification_service.h"
#include "fake_connections_backend.h"
#include "manual_clock.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload has to live in the
// namespace of QString. These macros open that namespace when Qt is built with one and do nothing
// otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace std::chrono_literals;

namespace
{
// Builds the expected list for comparison with shownIds and documentIds; the order of the names
// counts.
QStringList ids(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names) {
        list.append(QString::fromUtf8(name));
    }
    return list;
}

std::string idAt(int i) { return "c" + std::to_string(i); }

// Gives each test a controller with its own clock, logger, notifications and scripted core. Tests
// call start first, then push events or move the clock, and compare the cards, the document and
// the log. Nothing happens on real time.
class ConnectionsControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checks the model's row signals during every test of this fixture and aborts on an
        // inconsistent one, so the tests also cover the row changes sync makes without asserting
        // them.
        tester = std::make_unique<QAbstractItemModelTester>(
            controller.connectionList(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // The ids the screen shows, top to bottom.
    [[nodiscard]] QStringList shownIds()
    {
        QStringList ids;
        for (const ConnectionCard &card : controller.connectionList()->cards()) {
            ids.append(card.id);
        }
        return ids;
    }
    // Reads the document, which runs oldest first, so the result is the reverse of shownIds. Each
    // entry must have a text id here, or get throws.
    [[nodiscard]] QStringList documentIds() const
    {
        QStringList ids;
        for (const Json &entry : controller.document()["connections"]) {
            ids.append(QString::fromStdString(entry["id"].get<std::string>()));
        }
        return ids;
    }
    // Compares only the beginning, so a test can leave out the error text that follows a fixed
    // prefix.
    [[nodiscard]] bool logged(const QString &prefix) const
    {
        for (const auto &entry : logger.history(LogType::app)) {
            if (entry.message.startsWith(prefix)) {
                return true;
            }
        }
        return false;
    }
    void start()
    {
        // The controller subscribes to the core only at its first frame, so events pushed before
        // this do not reach it. Processing events afterwards lets the first refresh finish.
        controller.firstFrame();
        QCoreApplication::processEvents();
    }
    // Moves the clock in 1 s steps so that each timer tick runs in its turn.
    void run(std::chrono::milliseconds duration)
    {
        // Rounds up to whole seconds: 1500 ms moves the clock by two steps. Events are processed
        // after each step so that a woken loop can begin its next sleep before time moves again.
        for (std::chrono::milliseconds passed { 0 }; passed < duration; passed += 1s) {
            clock.advance(1s);
            QCoreApplication::processEvents();
        }
    }
    // Lists c1 up to the given count, oldest first as the controller expects, so the highest
    // number ends up as the top card.
    static QString replyOf(int count)
    {
        Json list = Json::array();
        for (int i = 1; i <= count; ++i) {
            list.push_back(connectionJson(idAt(i)));
        }
        return QString::fromStdString(Json { { "connections", list } }.dump());
    }

    // The order matters. The logger and the notifications use the clock, and the controller refers
    // to all four objects above it, so they are built before it and destroyed after it. The tester
    // comes last and goes first, while its model still exists.
    ManualClock clock;
    AppLogger logger { clock };
    NotificationService notifications { clock };
    FakeConnectionsBackend backend;
    ConnectionsController controller { ConnectionsController::Services { backend, notifications, logger, clock } };
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(ConnectionsControllerTest, PushedRequestsKeepTheNewestFortyAtTheTop)
{
    start();
    // The 41st push makes the list one too long, and c1 at the front is erased. That leaves c2 to
    // c41, shown from c41 down to c2.
    for (int i = 1; i <= 41; ++i) {
        backend.push(requestEvent(connectionJson(idAt(i))));
    }
    EXPECT_EQ(controller.connectionCount(), 40);
    EXPECT_EQ(documentIds().first(), QStringLiteral("c2")) << "the first one received is gone";
    EXPECT_EQ(shownIds().first(), QStringLiteral("c41"));
    EXPECT_EQ(shownIds().last(), QStringLiteral("c2"));
}

TEST_F(ConnectionsControllerTest, ARequestForAKnownIdChangesOnlyItsOwnRow)
{
    start();
    for (int i = 1; i <= 3; ++i) {
        backend.push(requestEvent(connectionJson(idAt(i))));
    }
    // The spies are attached after the three insertions, so they count only what the update
    // causes.
    QSignalSpy changed(controller.connectionList(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(controller.connectionList(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(controller.connectionList(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(controller.connectionList(), &QAbstractItemModel::rowsMoved);

    Json update = connectionJson(idAt(2));
    // Five times 1048576 bytes, which the card shows as 5.0 MB. Only the download differs from the
    // first push of c2.
    update["download"] = 5 * 1048576;
    backend.push(requestEvent(update));

    EXPECT_EQ(documentIds(), ids({ "c1", "c2", "c3" }));
    EXPECT_EQ(shownIds(), ids({ "c3", "c2", "c1" }));
    ASSERT_EQ(changed.size(), 1);
    // The document keeps c2 in the middle, and the reversed cards c3, c2, c1 have it in row 1.
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(inserted.size() + removed.size() + moved.size(), 0);
    const QVariantList rows = controller.connectionList()->index(1).data(ConnectionListModel::RowsRole).toList();
    EXPECT_EQ(rows.last().toMap().value(QStringLiteral("value")).toString(), QStringLiteral("1.0 KB / 5.0 MB"));
}

TEST_F(ConnectionsControllerTest, CloseEventsRemoveTheirRowOrOnlyRecordAnUnknownId)
{
    start();
    backend.push(requestEvent(connectionJson("a")));
    backend.push(requestEvent(connectionJson("b")));
    // Taken after the setup, so the comparison below sees only what the unknown id adds to the
    // log.
    const auto logLines = logger.history(LogType::app).size();
    QSignalSpy countChanges(&controller, &ConnectionsController::connectionCountChanged);

    backend.push(closeEvent("ghost"));
    EXPECT_EQ(shownIds(), ids({ "b", "a" }));
    // The id is recorded although no entry has it; the clean-up uses it if a late request brings
    // that connection.
    EXPECT_TRUE(controller.closedIds().contains(QStringLiteral("ghost")));
    EXPECT_EQ(logger.history(LogType::app).size(), logLines) << "an unknown id logs nothing";
    // The unchanged list is stored again, but its size is the same and the count signal stays
    // silent.
    EXPECT_EQ(countChanges.size(), 0);

    backend.push(closeEvent("a"));
    EXPECT_EQ(shownIds(), ids({ "b" }));
    EXPECT_EQ(controller.connectionCount(), 1);
    EXPECT_TRUE(logged(QStringLiteral("关闭连接: a, 移除前: 2, 移除后: 1")));
}

TEST_F(ConnectionsControllerTest, EventsAsTextAndMalformedEvents)
{
    start();
    // The core may send the event as JSON text.
    Q_EMIT backend.messageReceived(
        Json { { "method", "message" }, { "data", requestEvent(connectionJson("t")).dump() } });
    EXPECT_EQ(shownIds(), ids({ "t" }));

    // The text cannot be parsed, so onMessage logs it and the event handler is not reached.
    Q_EMIT backend.messageReceived(Json { { "method", "message" }, { "data", "{not json" } });
    EXPECT_TRUE(logged(QStringLiteral("解析连接事件字符串失败: ")));
    // This event is well formed but its data is not an object. The warning carries the data dumped
    // as JSON, hence the quotes around oops in the expected text.
    backend.push(Json { { "type", "request" }, { "data", "oops" } });
    EXPECT_TRUE(logged(QStringLiteral("连接数据格式不正确: \"oops\"")));
    backend.push(Json { { "type", "close" }, { "data", 7 } });
    EXPECT_TRUE(logged(QStringLiteral("关闭连接数据格式不正确: 7")));
    // Replies to requests travel the same stream and are not events.
    Q_EMIT backend.messageReceived(
        Json { { "method", "getConnections" }, { "data", requestEvent(connectionJson("x")) } });
    // The last message holds a complete request event, so only its method keeps x out of the list.
    EXPECT_EQ(shownIds(), ids({ "t" }));
}

TEST_F(ConnectionsControllerTest, ARefreshOfAHundredShowsTheLastFortyNewestFirst)
{
    backend.reply = replyOf(100);
    // Pushed before the first frame, when nobody listens yet. c99 is part of the reply and counts
    // among the forty.
    backend.push(closeEvent("c99"));
    start();
    EXPECT_EQ(controller.connectionCount(), 40);
    EXPECT_EQ(shownIds().first(), QStringLiteral("c100"));
    // Of c1 to c100 the first 60 are erased, so c61 is the oldest left and the bottom card.
    EXPECT_EQ(shownIds().last(), QStringLiteral("c61"));
    EXPECT_TRUE(logged(QStringLiteral("连接数量已限制为最大 40 个")));
    EXPECT_TRUE(logged(QStringLiteral("刷新连接成功，获取到40个连接")));
    EXPECT_FALSE(controller.loading());
}

TEST_F(ConnectionsControllerTest, ARefreshThatIsNotAnObjectKeepsTheList)
{
    start();
    backend.push(requestEvent(connectionJson("kept")));
    // Valid JSON, but an array: parsing succeeds and the shape check throws before anything is
    // stored, so the card stays.
    backend.reply = QStringLiteral("[1, 2]");
    controller.refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(shownIds(), ids({ "kept" }));
    EXPECT_TRUE(logged(QStringLiteral("刷新连接失败: ")));
    EXPECT_FALSE(controller.loading());
    // The core manager's answer while the core is stopped: no list at all.
    backend.reply = QStringLiteral("{}");
    // An empty object passes the shape check, so unlike the array it does replace the document,
    // and without a list the count falls to 0.
    controller.refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.connectionCount(), 0);
}

// The clean-up runs every 120 s; it drops what started more than 300 s before it runs.
TEST_F(ConnectionsControllerTest, TheCleanUpDropsConnectionsOlderThanFiveMinutes)
{
    start();
    // The moment of the first clean-up, 120 s after the start. The ages below are measured from it
    // and not from the time of the push, so a connection "10 s old" carries a start that still
    // lies ahead when it is pushed.
    const QDateTime cleanup = clock.now().addSecs(120);
    // Written with milliseconds: cutting them off would move the start back and could push the 300
    // s case over the limit.
    const auto startedAgo
        = [&](int seconds) { return cleanup.addSecs(-seconds).toUTC().toString(Qt::ISODateWithMs).toStdString(); };
    // 301 s is 301000 ms, more than the allowed 300000, so this one goes. The next one is at
    // exactly 300000 and stays, because the comparison is strict.
    backend.push(requestEvent(connectionJson("old", "a.invalid", startedAgo(301))));
    backend.push(requestEvent(connectionJson("edge", "b.invalid", startedAgo(300))));
    backend.push(requestEvent(connectionJson("young", "c.invalid", startedAgo(10))));
    backend.push(requestEvent(connectionJson("unparsable", "d.invalid", "whenever")));
    Json noStart = connectionJson("nostart");
    // Without a start there is no age to test, and the entry is kept.
    noStart.erase("start");
    backend.push(requestEvent(noStart));
    // Known to be closed (the core's close event got lost): gone however young.
    backend.push(requestEvent(connectionJson("closed", "e.invalid", startedAgo(1))));
    backend.push(closeEvent("closed"));
    // The close event removed the entry and recorded its id; this request puts it back, which
    // makes six entries until the clean-up recognises the id.
    backend.push(requestEvent(connectionJson("closed", "e.invalid", startedAgo(1))));

    // One second short of the clean-up, so all six are still there. The tab was never made
    // visible, so no 5 s tick replaces the list with a reply meanwhile.
    run(119s);
    EXPECT_EQ(controller.connectionCount(), 6);
    run(1s);
    // Two of the six are gone: old by its age and closed by its recorded id.
    EXPECT_EQ(documentIds(), ids({ "edge", "young", "unparsable", "nostart" }));
    EXPECT_TRUE(logged(QStringLiteral("已清理过期连接，清理前: 6, 清理后: 4")));
}

TEST_F(ConnectionsControllerTest, TheClosedIdCacheIsEmptiedPastEighty)
{
    start();
    // Keeps the list from being empty, since the clean-up returns before it looks at the cache
    // when there are no connections. At 120 s old this entry is well under the age limit.
    backend.push(
        requestEvent(connectionJson("stays", "a.invalid", clock.now().toUTC().toString(Qt::ISODate).toStdString())));
    // 81 different ids, c0 to c80, are one more than the 80 the cache may hold; with 80 it would
    // be kept.
    for (int i = 0; i < 81; ++i) {
        backend.push(closeEvent(idAt(i)));
    }
    run(120s);
    EXPECT_TRUE(controller.closedIds().isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("已清理已关闭连接ID缓存")));
}

// The 5-second tick refreshes while the tab is on screen and the core runs, and not otherwise.
TEST_F(ConnectionsControllerTest, TheTickRefreshesOnlyAVisibleTabOfARunningCore)
{
    start();
    // The first frame refreshes by itself, so the ticks are counted from here on.
    const int afterStart = backend.refreshes;
    run(10s);
    EXPECT_EQ(backend.refreshes, afterStart) << "hidden tab";

    controller.setScreenVisible(true);
    run(10s);
    // Ticks come every 5 s, so 10 s bring two. Each refresh has finished before the next tick; one
    // still loading would make the tick skip its turn.
    EXPECT_EQ(backend.refreshes, afterStart + 2);

    backend.running = false;
    run(5s);
    EXPECT_EQ(backend.refreshes, afterStart + 2) << "stopped core";
    // Nothing was refreshed, so the tick itself noticed the stopped core.
    EXPECT_FALSE(controller.coreRunning());

    controller.onClose();
    // The core runs again and the tab is still marked visible, so only the closing can be what
    // prevents a refresh.
    backend.running = true;
    run(10s);
    EXPECT_EQ(backend.refreshes, afterStart + 2) << "closed controller";
    // Closing also cut the event subscription, so the push reaches nobody.
    backend.push(requestEvent(connectionJson("late")));
    EXPECT_EQ(controller.connectionCount(), 0) << "closed controller";
}

TEST_F(ConnectionsControllerTest, ClosingOneOrAllAndTheirNotifications)
{
    start();
    for (const char *id : { "a", "b", "c" }) {
        backend.push(requestEvent(connectionJson(id)));
    }
    controller.confirmCloseConnection(QStringLiteral("b"));
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.closed, ids({ "b" }));
    // The entry is removed on success without a close event from the core, which this test never
    // pushes.
    EXPECT_EQ(shownIds(), ids({ "c", "a" }));
    EXPECT_TRUE(controller.closedIds().contains(QStringLiteral("b")));
    EXPECT_EQ(notifications.current().title, QStringLiteral("成功"));
    EXPECT_EQ(notifications.current().message, QStringLiteral("已关闭连接"));
    EXPECT_EQ(notifications.current().durationMs, 2000);

    backend.closeThrows = true;
    controller.confirmCloseAllConnections();
    QCoreApplication::processEvents();
    // A call that throws stores nothing, so the two remaining cards stay.
    EXPECT_EQ(controller.connectionCount(), 2);
    EXPECT_TRUE(logged(QStringLiteral("关闭所有连接失败: socket closed")));
    // Moves past the 2000 ms of the first notification, so that the next one is current when it is
    // read.
    run(3s);
    EXPECT_EQ(notifications.current().message, QStringLiteral("关闭所有连接失败"));

    backend.closeThrows = false;
    controller.confirmCloseAllConnections();
    QCoreApplication::processEvents();
    // Two attempts were made, but the fake does not count the one that threw.
    EXPECT_EQ(backend.closeAllCalls, 1);
    EXPECT_EQ(controller.connectionCount(), 0);
    // b was recorded by the first closing, so this shows that closing all connections empties the
    // cache.
    EXPECT_TRUE(controller.closedIds().isEmpty());
    run(3s);
    EXPECT_EQ(notifications.current().message, QStringLiteral("已关闭所有连接"));
}

// ---- the search ------------------------------------------------------------------------------

// A connection with the fields the search looks at.
Json searchable(const std::string &id, const std::string &host, const std::string &destination, const std::string &port,
    const std::string &process, const std::string &rule, const std::string &payload)
{
    // Starts from the common connection, so fields not set here, such as the chain, keep the
    // helper's values. The "tokyo" case below relies on that.
    Json connection = connectionJson(id, host);
    connection["metadata"]["destinationIP"] = destination;
    connection["metadata"]["destinationPort"] = port;
    connection["metadata"]["processPath"] = process;
    connection["rule"] = rule;
    connection["rulePayload"] = payload;
    return connection;
}

TEST_F(ConnectionsControllerTest, TheSearchShowsTheCardsWhoseHostDestinationProcessOrRuleHoldsIt)
{
    start();
    backend.push(requestEvent(searchable(
        "a", "video.example.invalid", "10.0.0.5", "443", "/usr/bin/firefox", "DomainSuffix", "example.invalid")));
    backend.push(requestEvent(searchable("b", "api.other.invalid", "127.0.0.1", "8080", "/usr/bin/curl", "Match", "")));
    // No host: the card shows the destination address in its place.
    backend.push(requestEvent(searchable("c", "", "192.168.1.9", "53", "", "GeoIP", "LAN")));
    ConnectionFilterModel &shown = *controller.shownConnections();
    // A second tester, on the proxy: the fixture's own one watches only the list underneath.
    QAbstractItemModelTester filterTester(&shown, QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Case {
        const char *text;
        // The expected ids from top to bottom, newest first.
        QStringList ids;
    };
    for (const Case &c : {
             Case { "", ids({ "c", "b", "a" }) },
             Case { "VIDEO", ids({ "a" }) }, // host, in any case
             Case { "firefox", ids({ "a" }) }, // process
             Case { ":8080", ids({ "b" }) }, // destination
             Case { "match", ids({ "b" }) }, // rule
             Case { "example.invalid", ids({ "a" }) }, // the rule's payload is the rule's text too
             Case { "192.168", ids({ "c" }) },
             Case { "  curl ", ids({ "b" }) }, // spaces around it do not count
             Case { "tokyo", ids({}) }, // the chain is not searched
             Case { "nothing.invalid", ids({}) },
         }) {
        // The cases run on one model, each replacing the text before it, so rows have to come back
        // as well as disappear. The first case equals the initial empty text and returns early,
        // which checks the unfiltered list.
        shown.setFilterText(QString::fromUtf8(c.text));
        EXPECT_EQ(shown.shownIds(), c.ids) << c.text;
        EXPECT_EQ(shown.shownCount(), c.ids.size()) << c.text;
        // The total comes from the source list and must not move with the text.
        EXPECT_EQ(shown.totalCount(), 3) << c.text;
    }

    // The list goes on underneath: a connection that arrives and matches shows at the top, one
    // that does not stays hidden, and a card that changes to match appears.
    shown.setFilterText(QStringLiteral("curl"));
    QSignalSpy counts(&shown, &ConnectionFilterModel::countsChanged);
    backend.push(requestEvent(searchable("d", "d.invalid", "127.0.0.1", "80", "/usr/bin/curl", "Match", "")));
    backend.push(requestEvent(searchable("e", "e.invalid", "127.0.0.1", "80", "/usr/bin/wget", "Match", "")));
    EXPECT_EQ(shown.shownIds(), ids({ "d", "b" }));
    EXPECT_EQ(shown.totalCount(), 5);
    // A lower bound, because one arrival can signal more than once: d raises rowsInserted both in
    // the list and in the proxy, while the hidden e is inserted only in the list.
    EXPECT_GE(counts.count(), 2);
    // The same id with another process: no row is added underneath, only a changed card, which is
    // tried against the text again and now appears.
    backend.push(requestEvent(searchable("e", "e.invalid", "127.0.0.1", "80", "/usr/bin/curl", "Match", "")));
    EXPECT_EQ(shown.shownIds(), ids({ "e", "d", "b" }));

    // Closing the shown ones closes exactly those, one by one, and says how many.
    controller.confirmCloseShownConnections();
    QCoreApplication::processEvents();
    // The order is the one on screen when closing began. Removing e and d from the list during the
    // loop does not disturb the ids still to come.
    EXPECT_EQ(backend.closed, ids({ "e", "d", "b" }));
    EXPECT_EQ(shownIds(), ids({ "c", "a" }));
    // The shown ones are closed by id; the call that closes everything would have taken a and c
    // too.
    EXPECT_EQ(backend.closeAllCalls, 0);
    EXPECT_EQ(notifications.current().message, QStringLiteral("已关闭 3 个连接"));
}

// ---- the card's texts ------------------------------------------------------------------------

struct BytesCase {
    // Held as Json so that null, a boolean, numbers and text fit in one table.
    Json value;
    const char *shown;
};

TEST(ConnectionTextTest, ByteCounts)
{
    // The unit changes at exactly 1024 and 1048576. One byte below the second limit is 1023.999
    // KB, which rounds to 1024.0 KB and not to 1.0 MB. MB is the largest unit, so 5 GiB reads
    // 5120.0 MB; that product is computed in 64 bits because it does not fit in 32. Numeric text
    // counts as its number, and other text, null and booleans as 0.
    const std::vector<BytesCase> cases {
        { Json(), "0 B" },
        { Json(true), "0 B" },
        { 1023, "1023 B" },
        { 1024, "1.0 KB" },
        { 1048575, "1024.0 KB" },
        { 1048576, "1.0 MB" },
        { Json(qint64(5) * 1024 * 1024 * 1024), "5120.0 MB" },
        { "2048", "2.0 KB" },
        { "lots", "0 B" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(connection_text::bytes(c.value), QString::fromUtf8(c.shown)) << c.value.dump();
    }
}

TEST(ConnectionTextTest, Ports)
{
    // A port may be text or a number; whatever cannot be read as one gives 0, including null and
    // an array.
    const std::vector<std::pair<Json, int>> cases {
        { "443", 443 },
        { 443, 443 },
        { "abc", 0 },
        { Json(), 0 },
        { Json::array(), 0 },
    };
    for (const auto &[value, port] : cases) {
        EXPECT_EQ(connection_text::port(value), port) << value.dump();
    }
}

TEST(ConnectionTextTest, StartTimes)
{
    // For the offset without a colon, 01:02:03 at -01:30 is 02:32:03 in UTC. Text that cannot be
    // read as a time, such as one with month 13, is shown unchanged, and an empty text stays
    // empty.
    const std::vector<std::pair<const char *, const char *>> cases {
        { "2025-03-05T10:20:30Z", "10:20:30" },
        // An offset is shown in UTC; the core writes nanoseconds.
        { "2025-03-05T10:20:30.123456789+08:00", "02:20:30" },
        { "2025-03-05T01:02:03-0130", "02:32:03" },
        // Without a zone the text is local time and shown as it stands.
        { "2025-03-05T07:08:09", "07:08:09" },
        { "", "" },
        { "not a time", "not a time" },
        { "2025-13-05T10:20:30Z", "2025-13-05T10:20:30Z" },
    };
    for (const auto &[text, shown] : cases) {
        EXPECT_EQ(connection_text::startTime(QString::fromUtf8(text)), QString::fromUtf8(shown)) << text;
    }
    const auto local = connection_text::parseStart(QStringLiteral("2025-03-05T07:08:09"));
    ASSERT_TRUE(local.has_value());
    // The missing zone must survive parsing as local time, since the clean-up compares this value
    // with the current time.
    EXPECT_EQ(local->timeSpec(), Qt::LocalTime);
    const auto utc = connection_text::parseStart(QStringLiteral("2025-03-05T10:20:30.5+08:00"));
    ASSERT_TRUE(utc.has_value());
    // Subtracting eight hours from 10:20:30 gives 02:20:30, and the fraction .5 becomes 500 ms.
    EXPECT_EQ(*utc, QDateTime(QDate(2025, 3, 5), QTime(2, 20, 30, 500), Qt::UTC));
}

TEST(ConnectionCardTest, AFullCard)
{
    // The host is empty on purpose, so that the destination address set below has to take its
    // place.
    Json connection = connectionJson("id-1", "", "2025-03-05T10:20:30Z");
    connection["metadata"]["destinationIP"] = "127.0.0.9";
    connection["metadata"]["type"] = "Socks5";
    // A raw string, so the backslashes stand as they are in the path.
    connection["metadata"]["processPath"] = R"(C:\Program Files\app\app.exe)";
    connection["rulePayload"] = "example.invalid";
    const ConnectionCard card = ConnectionCard::from(connection);
    EXPECT_EQ(card.host, QStringLiteral("127.0.0.9")) << "the destination stands in for an empty host";
    EXPECT_EQ(card.typeText, QStringLiteral("SOCKS5"));
    EXPECT_EQ(card.typeColor, QStringLiteral("#009688"));
    EXPECT_EQ(card.chainText, QStringLiteral("Proxy → Tokyo"));
    EXPECT_EQ(card.ruleText, QStringLiteral("Match (example.invalid)"));
    // The order of the rows is compared too, as the search and the screen read them from the same
    // list.
    const QList<ConnectionCard::Row> rows {
        { QStringLiteral("开始时间"), QStringLiteral("10:20:30") },
        { QStringLiteral("源地址"), QStringLiteral("127.0.0.1:50123") },
        { QStringLiteral("目标地址"), QStringLiteral("127.0.0.9:443") },
        // A path without "/" is shown whole.
        { QStringLiteral("进程"), QStringLiteral(R"(C:\Program Files\app\app.exe)") },
        { QStringLiteral("网络类型"), QStringLiteral("TCP") },
        { QStringLiteral("上传/下载"), QStringLiteral("1.0 KB / 2.0 KB") },
    };
    EXPECT_EQ(card.rows, rows);
}

TEST(ConnectionCardTest, ABareConnection)
{
    // Has an upload but no download, and no start, chain or rule. The expected rows therefore lack
    // the start time and the traffic.
    const ConnectionCard card = ConnectionCard::from(Json { { "id", "bare" },
        { "metadata", { { "processPath", "/usr/bin/curl" }, { "destinationPort", "abc" } } }, { "upload", 1 } });
    EXPECT_EQ(card.typeText, QStringLiteral("UNKNOWN"));
    EXPECT_EQ(card.typeColor, QStringLiteral("#9E9E9E"));
    EXPECT_TRUE(card.chainText.isEmpty());
    EXPECT_TRUE(card.ruleText.isEmpty());
    // Missing addresses leave the part before the colon empty, and both the missing port and "abc"
    // become 0. The network row stays even though its value is empty.
    const QList<ConnectionCard::Row> rows {
        { QStringLiteral("源地址"), QStringLiteral(":0") },
        { QStringLiteral("目标地址"), QStringLiteral(":0") },
        { QStringLiteral("进程"), QStringLiteral("curl") },
        { QStringLiteral("网络类型"), QString() },
    };
    EXPECT_EQ(card.rows, rows);
}

TEST(ConnectionCardTest, TypeColours)
{
    // Upper and lower case make no difference. A type outside the five known ones, here tun, gets
    // the same grey as a card of unknown type.
    const std::vector<std::pair<const char *, const char *>> cases {
        { "http", "#2196F3" },
        { "HTTPS", "#4CAF50" },
        { "tcp", "#FF9800" },
        { "Udp", "#9C27B0" },
        { "socks5", "#009688" },
        { "tun", "#9E9E9E" },
    };
    for (const auto &[type, colour] : cases) {
        EXPECT_EQ(connection_text::typeColor(QString::fromUtf8(type)), QString::fromUtf8(colour)) << type;
    }
}
} // namespace
