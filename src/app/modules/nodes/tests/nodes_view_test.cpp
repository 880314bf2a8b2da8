// The nodes screen in the real window, offscreen, over a real NodesController on the scripted
// back end and the manual clock: its controls are found by name and pressed.
#include "accessibility_tree.h"
#include "app/base/async.h"
#include "app/modules/nodes/controllers/nodes_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/shell/shell_ui.h"
#include "app/widgets/app_dialogs.h"
#include "app/widgets/region_flags.h"
#include "fake_nodes_backend.h"
#include "fake_task_services.h"
#include "quick_support.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
// The shared error dialog with a message as a server worded it.
QCoro::Task<> showServerMessage(AppDialogs &dialogs, QString message)
{
    const QString title = QStringLiteral("错误");
    const QString confirm;
    const AppDialogs::Action none;
    co_await dialogs.showError(std::move(message), title, confirm, none);
}
} // namespace

class NodesView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        backend.coreRunning = true;
        ui.controllers().lazyPut<NodesController>([this]() -> NodesController * {
            auto *created = new NodesController(
                NodesServices { backend, world.configManager, ui.router(), ui.notifications(), world.logger,
                    world.clock, [this] { return label; }, [this](const QString &name) { label = name; } });
            return created;
        });
        window = ui.load(QStringLiteral(KELMAR_BUNDLE_DIR));
        ASSERT_NE(window, nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    void open()
    {
        ASSERT_TRUE(ui.router().replaceAll(Router::kHome));
        ASSERT_TRUE(ui.router().push(Router::kNodes));
        ASSERT_TRUE(quick::waitUntil([this] { return quick::shown(item("nodesView")); }));
        ASSERT_TRUE(quick::settled(*window));
        run(200ms);
    }

    QQuickItem *item(const char *name) { return quick::find(*window, QString::fromUtf8(name)); }
    // The named items inside the list's delegates, top to bottom.
    QList<QQuickItem *> all(const char *name)
    {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
            if (at->objectName() == QString::fromUtf8(name) && at->isVisible()) {
                found.append(at);
            }
            for (QQuickItem *child : at->childItems()) {
                walk(child);
            }
        };
        walk(window->contentItem());
        std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({ 0, 0 }).y() < b->mapToScene({ 0, 0 }).y();
        });
        return found;
    }
    void run(std::chrono::milliseconds duration)
    {
        for (std::chrono::milliseconds passed { 0 }; passed < duration; passed += 100ms) {
            QCoreApplication::processEvents();
            world.clock.advance(100ms);
            QCoreApplication::processEvents();
        }
        QTest::qWait(20);
    }

    FakeTaskWorld world;
    FakeNodesBackend backend;
    QString label = NodesController::kNoNodeText;
    ShellUi ui { world.logger, world.clock };
    QQuickWindow *window = nullptr;
};

TEST_F(NodesView, CardsShowTheSelectionAndLatencyAndAPressSelectsAndCloses)
{
    backend.nodes = { makeNode(1, QStringLiteral("东京"), QStringLiteral("trojan")),
        makeNode(2, QStringLiteral("大阪"), QStringLiteral("ss")) };
    backend.latencies = { { QStringLiteral("东京"), 80 } };
    label = QStringLiteral("大阪");
    open();
    ASSERT_EQ(all("nodeName").size(), 2);
    EXPECT_EQ(quick::textOf(all("nodeKind")[0]), QStringLiteral("Trojan"));
    EXPECT_TRUE(all("nodeName")[1]->property("font").value<QFont>().bold());
    EXPECT_EQ(quick::textOf(all("nodeStatus")[0]), QStringLiteral("未测试"));
    // Each card's content keeps clear of its edges above and below, as at its sides.
    const QList<QQuickItem *> faces = all("nodeCardFace");
    const QList<QQuickItem *> bodies = all("nodeCardBody");
    ASSERT_EQ(faces.size(), 2);
    ASSERT_EQ(bodies.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QRectF body = bodies[i]->mapRectToItem(faces[i], QRectF(0, 0, bodies[i]->width(), bodies[i]->height()));
        EXPECT_GE(body.top(), 10) << i;
        EXPECT_LE(body.bottom(), faces[i]->height() - 10) << i;
    }

    quick::click(*window, all("nodeTestButton")[0]);
    run(100ms);
    EXPECT_EQ(quick::textOf(all("nodeStatus")[0]), QStringLiteral("正常"));
    EXPECT_EQ(all("nodeStatus")[0]->property("color").value<QColor>(), QColor(QStringLiteral("#4CAF50")));

    quick::click(*window, all("nodeCardPress")[0]);
    run(100ms);
    EXPECT_EQ(label, QStringLiteral("东京"));
    EXPECT_EQ(ui.router().currentRoute(), Router::kHome);
}

TEST_F(NodesView, TestControlsVanishWhenTheCoreStopsAndTheEmptyStateOffersARefresh)
{
    backend.nodes = { makeNode(1, QStringLiteral("东京")) };
    open();
    // The title stays in the middle of the window whether or not the test-all button shows.
    const auto titleCentre = [this] {
        QQuickItem *title = item("nodesTitle");
        return title ? title->mapToScene(QPointF(title->width() / 2, 0)).x() : -1.0;
    };
    EXPECT_TRUE(quick::shown(item("testAllButton")));
    EXPECT_NEAR(titleCentre(), window->width() / 2.0, 0.5);
    EXPECT_EQ(all("nodeTestButton").size(), 1);
    backend.coreRunning = false;
    run(2s);
    EXPECT_FALSE(quick::shown(item("testAllButton")));
    EXPECT_NEAR(titleCentre(), window->width() / 2.0, 0.5);
    EXPECT_TRUE(all("nodeTestButton").isEmpty());

    backend.nodes.clear();
    backend.fetchGate = Completion<bool>();
    quick::click(*window, item("refreshNodesButton"));
    run(100ms);
    // A refresh over a shown list floats its badge and disables the button.
    EXPECT_TRUE(quick::shown(item("refreshingBadge")));
    EXPECT_FALSE(item("refreshNodesButton")->isEnabled());
    backend.fetchGate->complete(true);
    backend.fetchGate.reset();
    run(100ms);
    ASSERT_TRUE(quick::shown(item("nodesEmpty")));
    QQuickItem *retry = item("emptyRefreshButton");
    ASSERT_TRUE(quick::shown(retry));
    EXPECT_GT(retry->height(), 20);
    backend.nodes = { makeNode(3, QStringLiteral("首尔")) };
    const int before = backend.fetches;
    quick::click(*window, retry);
    run(100ms);
    EXPECT_EQ(backend.fetches, before + 1);
    EXPECT_EQ(all("nodeName").size(), 1);
}

// Node names, labels and server messages come from whoever answered: markup in them is drawn
// as the characters it is, and the address an <img> tag names is never fetched.
TEST_F(NodesView, MarkupInANodeNameOrAServerMessageIsDrawnAsTextAndFetchesNothing)
{
    QTcpServer lure;
    ASSERT_TRUE(lure.listen(QHostAddress::LocalHost));
    int requests = 0;
    QObject::connect(&lure, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = lure.nextPendingConnection()) {
            ++requests;
            socket->close();
        }
    });
    const QString tag = QStringLiteral("<img src=\"http://127.0.0.1:%1/x.png\">").arg(lure.serverPort());
    NodeModel node = makeNode(1, tag + QStringLiteral("东京"), QStringLiteral("trojan"));
    node.leables = tag;
    backend.nodes = { node };
    open();
    ASSERT_EQ(all("nodeName").size(), 1);

    const QString message = tag + QStringLiteral("登录失败");
    async::startDetached(showServerMessage(ui.dialogs(), message), QStringLiteral("错误对话框出错"));
    ASSERT_TRUE(quick::waitUntil([&] { return quick::shown(item("dialogMessage")); }));
    run(500ms);
    QTest::qWait(500);

    const auto drawnAsText = [](QQuickItem *text, const QString &expected) {
        EXPECT_EQ(quick::textOf(text), expected);
        EXPECT_EQ(text->property("textFormat").toInt(), 0) << "Text.PlainText";
        // As plain text the tag takes room of its own; as rich text it would be an image.
        EXPECT_GT(text->property("implicitWidth").toReal(), 100.0);
    };
    drawnAsText(all("nodeName")[0], tag + QStringLiteral("东京"));
    drawnAsText(all("nodeLabels")[0], tag);
    drawnAsText(item("dialogMessage"), message);
    EXPECT_EQ(requests, 0) << "the screen fetched the address in the markup";
}

// Every control is named, the icon-only ones as the table says, and a card reads its node, kind
// and latency. Tab stops on each with the mark; Space tests a node, Enter on a card selects it,
// Escape goes back.
TEST_F(NodesView, EveryControlIsNamedAndTheKeyboardTestsSelectsAndGoesBack)
{
    backend.nodes = { makeNode(1, QStringLiteral("东京"), QStringLiteral("trojan")),
        makeNode(2, QStringLiteral("大阪"), QStringLiteral("ss")) };
    backend.latencies = { { QStringLiteral("东京"), 80 } };
    open();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_EQ(all("nodeTestButton").size(), 2);

    EXPECT_EQ(a11y::listed(a11y::unnamed(*window)), "");
    a11y::expectNames(*window,
        { { "nodesBackButton", "返回" }, { "testAllButton", "测试所有节点延迟" },
            { "refreshNodesButton", "刷新节点列表" }, { "nodeTestButton", "测试" }, { "closeButton", "关闭" },
            { "minimiseButton", "最小化" } });
    const a11y::TabWalk walk = a11y::tabAround(*window);
    a11y::expectEveryStopReachedAndMarked(walk);
    EXPECT_TRUE(walk.order.contains(QStringLiteral("东京")));

    // Space on the first card's "测试": its latency shows, and its name and description say so.
    QQuickItem *test = all("nodeTestButton")[0];
    QQuickItem *card = all("nodeCardFace")[0]->parentItem();
    ASSERT_TRUE(a11y::tabTo(*window, test));
    QTest::keyClick(window, Qt::Key_Space);
    run(100ms);
    const QString status = quick::textOf(all("nodeStatus")[0]);
    EXPECT_EQ(status, QStringLiteral("正常"));
    const auto nodeOfItem = [&](QQuickItem *wanted) {
        for (const a11y::Node &node : a11y::tree(*window)) {
            if (node.item == wanted) {
                return node;
            }
        }
        return a11y::Node {};
    };
    EXPECT_EQ(nodeOfItem(test).description, status);
    EXPECT_EQ(nodeOfItem(card).name, QStringLiteral("东京"));
    EXPECT_EQ(nodeOfItem(card).description, QStringLiteral("Trojan，") + status);

    // Escape goes back; opened again, Enter on a card selects its node, which closes the list.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(quick::waitUntil([this] { return ui.router().currentRoute() == Router::kHome; }));
    open();
    ASSERT_TRUE(a11y::tabTo(*window, all("nodeCardFace")[1]->parentItem()));
    QTest::keyClick(window, Qt::Key_Return);
    run(100ms);
    EXPECT_EQ(label, QStringLiteral("大阪"));
    EXPECT_EQ(ui.router().currentRoute(), Router::kHome);
}

// A name that begins with a flag: where the fonts would draw the flag as two letters, the card
// draws the flag's image before the rest of the name; where they draw flags, the name as it is.
// Either way the card reads the whole name.
TEST_F(NodesView, AFlagInANameIsDrawnAsItsImageWhereTheFontsHaveNoFlags)
{
    const QString hongKong = QStringLiteral("🇭🇰 香港 01");
    const QString noRegion = QStringLiteral("🇦🇦 无此地区");
    backend.nodes = { makeNode(1, hongKong, QStringLiteral("trojan")), makeNode(2, noRegion, QStringLiteral("ss")),
        makeNode(3, QStringLiteral("东京"), QStringLiteral("ss")) };
    ui.regionFlags().setSystemDrawsFlags(false);
    open();
    ASSERT_EQ(all("nodeName").size(), 3);
    ASSERT_EQ(all("regionFlag").size(), 1);
    QQuickItem *name = all("nodeName")[0];
    QQuickItem *flag = all("regionFlag")[0];
    EXPECT_EQ(quick::textOf(name), QStringLiteral("香港 01"));
    EXPECT_EQ(flag->parentItem(), name);
    EXPECT_EQ(flag->property("source").toUrl(), QUrl(QStringLiteral("qrc:/Kelmar/Widgets/flags/hk.png")));
    EXPECT_TRUE(quick::waitUntil([&] { return flag->property("status").toInt() == 1; })) << "Image.Ready";
    // The text starts after the flag, and the flag sits within the line.
    EXPECT_GE(name->property("leftPadding").toReal(), flag->width());
    EXPECT_GT(flag->height(), 0.0);
    EXPECT_LE(flag->y() + flag->height(), name->height() + 1);
    // A pair that names no region, and a name without a flag, are drawn as they are.
    EXPECT_EQ(quick::textOf(all("nodeName")[1]), noRegion);
    EXPECT_EQ(quick::textOf(all("nodeName")[2]), QStringLiteral("东京"));
    EXPECT_EQ(all("nodeName")[2]->property("leftPadding").toReal(), 0.0);

    QQuickItem *card = all("nodeCardFace")[0]->parentItem();
    bool read = false;
    for (const a11y::Node &node : a11y::tree(*window)) {
        read = read || (node.item == card && node.name == hongKong);
        EXPECT_NE(node.item, flag) << "the flag's image is read out besides the name";
    }
    EXPECT_TRUE(read);

    ui.regionFlags().setSystemDrawsFlags(true);
    ASSERT_TRUE(quick::waitUntil([&] { return all("regionFlag").isEmpty(); }));
    EXPECT_EQ(quick::textOf(all("nodeName")[0]), hongKong);
    EXPECT_EQ(all("nodeName")[0]->property("leftPadding").toReal(), 0.0);
}
