/*
 * Checks how the route stack governs the life of the controllers: entering a route registers them,
 * the first lookup builds them, and leaving the route closes them. The RouteLifetimes fixture
 * joins a real Router and ControllerRegistry to probe controllers, and its tests move the router
 * and then look at what the registry holds. Closing happens at once while deletion waits for the
 * event loop, so tests deliver the deferred deletes themselves before they check a QPointer. The
 * remaining tests use the program's own route table through ShellUi, or a HomeController on its
 * own.
 */
#include "app/core/app_logger.h"
#include "app/modules/home/controllers/home_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/shell/app_pages.h"
#include "app/shell/shell_ui.h"
#include "manual_clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{
// A controller that records its end, as the screens' controllers stop their timers there.
class ProbeController : public RouteController
{
    Q_OBJECT
public:
    explicit ProbeController(QStringList &closed, QString name)
        : m_closed(closed)
        , m_name(std::move(name))
    {
    }
    void onInit() override { ++inits; }
    // The name goes into a list outside the probe, so a close can still be checked once the probe
    // is deleted.
    void onClose() override { m_closed << m_name; }
    void onFirstFrame() override { ++firstFrames; }
    // Invokable by name through the meta-object, which lets HomeController's refresh reach a probe
    // that is not a DashboardController.
    Q_INVOKABLE void refreshProxy() { ++refreshes; }
    int refreshes = 0;
    int inits = 0;
    int firstFrames = 0;

private:
    // Belongs to the fixture and must outlive the probe, whose close may come as late as the
    // registry's end.
    QStringList &m_closed;
    QString m_name;
};

// The app's five routes, where each route registers probes under the names its bindings use.
class RouteLifetimes : public ::testing::Test
{
protected:
    RouteLifetimes()
    {
        // The names are captured by value because the router runs the callback long after this
        // constructor has returned.
        const auto binding = [this](QStringList names) {
            return [this, names] {
                for (const auto &name : names) {
                    // Only a factory is stored here. It runs at the first lookup, so it needs its
                    // own copy of the name.
                    registry.lazyPut(name, [this, name] { return new ProbeController(closed, name); });
                }
            };
        };
        // "/login" and "/register" share one controller name, which is what lets the tests
        // register a name that is already in use.
        router.setRoutes({
            { Router::kHome,
                binding({ QStringLiteral("HomeController"), QStringLiteral("DashboardController"),
                    QStringLiteral("ConnectionsController"), QStringLiteral("SettingsController") }) },
            { Router::kLogin, binding({ QStringLiteral("AuthController") }) },
            { Router::kRegister, binding({ QStringLiteral("AuthController") }) },
            { Router::kWelcome, binding({ QStringLiteral("WelcomeController") }) },
            { Router::kNodes, binding({ QStringLiteral("NodesController") }) },
        });
    }

    // Not a plain query: looking up a registered name that has no instance yet builds it.
    QObject *lookUp(const char *name) { return registry.find(QString::fromLatin1(name)); }

    // Before the registry: controllers still open when it ends report their close here.
    QStringList closed;
    // Each member from here on is handed the one before it, so the declaration order is also the
    // required construction order.
    ManualClock clock;
    AppLogger logger { clock };
    Router router { logger };
    ControllerRegistry registry { router };
};

TEST_F(RouteLifetimes, AControllerIsBuiltOnFirstLookupAndKeptOnReRegistration)
{
    ASSERT_TRUE(router.replaceAll(Router::kLogin));
    EXPECT_FALSE(registry.isBuilt(QStringLiteral("AuthController"))) << "registering builds nothing";
    QObject *auth = lookUp("AuthController");
    ASSERT_NE(auth, nullptr);
    EXPECT_EQ(lookUp("AuthController"), auth);

    // "/register" registers the same type again: the login screen's instance stays.
    ASSERT_TRUE(router.push(Router::kRegister));
    EXPECT_EQ(lookUp("AuthController"), auth);
    // The instance came with "/login", which is still on the stack, so popping "/register" must
    // close nothing.
    ASSERT_TRUE(router.back());
    EXPECT_EQ(lookUp("AuthController"), auth) << "going back from /register keeps the auth controller";
    EXPECT_TRUE(closed.isEmpty());
}

TEST_F(RouteLifetimes, AControllerIsInitialisedOnceAndSeesOneFirstFrame)
{
    ASSERT_TRUE(router.replaceAll(Router::kLogin));
    auto *auth = qobject_cast<ProbeController *>(lookUp("AuthController"));
    ASSERT_NE(auth, nullptr);
    EXPECT_EQ(auth->inits, 1) << "initialised as the registry builds it";
    ASSERT_TRUE(router.push(Router::kRegister)); // registers the same type again
    EXPECT_EQ(lookUp("AuthController"), auth);
    EXPECT_EQ(auth->inits, 1) << "later lookups find it initialised";

    QSignalSpy seen(auth, &RouteController::firstFrameSeenChanged);
    EXPECT_FALSE(auth->firstFrameSeen());
    for (int frame = 0; frame < 3; ++frame) {
        // Three calls must give one onFirstFrame and one change signal: the flag turns true on the
        // first and stays so.
        auth->firstFrame();
    }
    EXPECT_EQ(auth->firstFrames, 1) << "every frame is reported, the first one counts";
    EXPECT_TRUE(auth->firstFrameSeen());
    EXPECT_EQ(seen.count(), 1);

    // A route that leaves takes its controller along: the next one starts over.
    ASSERT_TRUE(router.replaceAll(Router::kLogin));
    auto *fresh = qobject_cast<ProbeController *>(lookUp("AuthController"));
    ASSERT_NE(fresh, nullptr);
    // The old controller is closed but its deferred delete has not been delivered, so its address
    // cannot have been reused and the comparison is meaningful.
    ASSERT_NE(fresh, auth);
    EXPECT_EQ(fresh->inits, 1);
    EXPECT_FALSE(fresh->firstFrameSeen());
    fresh->firstFrame();
    EXPECT_EQ(fresh->firstFrames, 1);
}

TEST_F(RouteLifetimes, LeavingTheRouteOnTopAtConstructionClosesItsControllers)
{
    ASSERT_TRUE(router.replaceAll(Router::kWelcome));
    // Without this lookup no controller would exist, and leaving the route would record no close.
    lookUp("WelcomeController");
    ASSERT_TRUE(router.replaceAll(Router::kHome));
    EXPECT_EQ(closed, QStringList { QStringLiteral("WelcomeController") });
    for (const char *name :
        { "HomeController", "DashboardController", "ConnectionsController", "SettingsController" }) {
        // All four have to be built, as only a built probe can report its close at logout.
        lookUp(name);
    }
    QPointer<QObject> dashboard = lookUp("DashboardController");

    // The nodes screen opens on top and closes again: the home screen's controllers stay.
    ASSERT_TRUE(router.push(Router::kNodes));
    lookUp("NodesController");
    ASSERT_TRUE(router.back());
    // The list still holds WelcomeController from the start of the test, so only its last entry is
    // compared.
    EXPECT_EQ(closed.last(), QStringLiteral("NodesController"));
    EXPECT_TRUE(dashboard);

    // Logout: "/home" leaves the stack, and with it the four controllers built under it.
    closed.clear();
    ASSERT_TRUE(router.replaceAll(Router::kLogin));
    // The order in which one route's controllers close is not checked, so the names are sorted
    // before comparing.
    closed.sort();
    EXPECT_EQ(closed,
        (QStringList { QStringLiteral("ConnectionsController"), QStringLiteral("DashboardController"),
            QStringLiteral("HomeController"), QStringLiteral("SettingsController") }));
    // No event loop runs in the test, so the deferred delete has to be delivered by hand before
    // the pointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dashboard) << "the closed controller is deleted";

    // The next login builds fresh ones.
    ASSERT_TRUE(router.replaceAll(Router::kHome));
    // The earlier instance was deleted above, so a non-null result is a new one.
    QObject *fresh = lookUp("DashboardController");
    ASSERT_NE(fresh, nullptr);
}

TEST_F(RouteLifetimes, EnteringTheRouteThatIsLeavingGivesItsViewAFreshController)
{
    ASSERT_TRUE(router.replaceAll(Router::kLogin));
    QPointer<QObject> first = lookUp("AuthController");
    // The new screen looks its controller up while it is being built, as the view does.
    QPointer<QObject> seenByView;
    // The lookup runs inside the replacedAll signal, during replaceAll itself. The leaving
    // controller must be out of the registry by then, or the new view would be given the one about
    // to be deleted.
    QObject::connect(&router, &Router::replacedAll, &registry, [&] { seenByView = lookUp("AuthController"); });
    ASSERT_TRUE(router.replaceAll(Router::kLogin));
    // Old and new share a name, so exactly one entry shows that the old one closed and the fresh
    // one did not.
    EXPECT_EQ(closed, QStringList { QStringLiteral("AuthController") });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    // Had the view been given the leaving instance, the deferred delete would have cleared this
    // pointer too.
    ASSERT_TRUE(seenByView) << "the new login screen keeps a live controller";
    EXPECT_EQ(lookUp("AuthController"), seenByView.data());
}

TEST_F(RouteLifetimes, TheStackFollowsPushReplaceAndBack)
{
    QSignalSpy pushed(&router, &Router::pushed);
    QSignalSpy replaced(&router, &Router::replacedAll);
    QSignalSpy popped(&router, &Router::poppedBack);

    EXPECT_TRUE(router.replaceAll(Router::kInitialRoute));
    EXPECT_EQ(router.currentRoute(), QStringLiteral("/welcome"));
    EXPECT_TRUE(router.replaceAll(Router::kHome));
    EXPECT_TRUE(router.push(Router::kNodes));
    EXPECT_EQ(router.stack(), (QStringList { QStringLiteral("/home"), QStringLiteral("/nodes") }));
    EXPECT_TRUE(router.back());
    // With only "/home" left, back() answers false and the stack is unchanged.
    EXPECT_FALSE(router.back()) << "the last entry stays";
    EXPECT_FALSE(router.push(QStringLiteral("/nowhere")));
    EXPECT_EQ(router.stack(), QStringList { QStringLiteral("/home") });
    // Refused calls must not signal: two pushes were tried and one counted, and likewise one of
    // the two backs.
    EXPECT_EQ(pushed.count(), 1);
    EXPECT_EQ(replaced.count(), 2);
    EXPECT_EQ(popped.count(), 1);
}

TEST(AppPagesTable, HasTheSixRoutesAndHomeRegistersItsController)
{
    ManualClock clock;
    AppLogger logger(clock);
    ShellUi shell(logger, clock);
    Router &router = shell.router();
    ControllerRegistry &registry = shell.controllers();
    EXPECT_EQ(router.routeNames(),
        (QStringList { QStringLiteral("/home"), QStringLiteral("/login"), QStringLiteral("/register"),
            QStringLiteral("/welcome"), QStringLiteral("/nodes"), QStringLiteral("/logs") }));
    ASSERT_TRUE(router.replaceAll(Router::kHome));
    // The lookup by type builds the controller from the program's own binding, not from a probe.
    EXPECT_NE(registry.find<HomeController>(), nullptr);
}

TEST(HomeControllerTabs, TitleFollowsTheTabIndex)
{
    ManualClock clock;
    AppLogger logger(clock);
    Router router(logger);
    ControllerRegistry registry(router);
    HomeController home(registry);
    QSignalSpy changes(&home, &HomeController::currentIndexChanged);

    // Indexes 0 to 2 have titles of their own; 3 and -1, on either side of that range, fall back
    // to the program's name.
    const std::vector<std::pair<int, QString>> cases { { 0, QStringLiteral("首页") }, { 1, QStringLiteral("日志") },
        { 2, QStringLiteral("设置") }, { 3, QStringLiteral("Tarvo") }, { -1, QStringLiteral("Tarvo") } };
    for (const auto &[index, title] : cases) {
        home.changePage(index);
        // An index out of range is stored as given, not clamped or refused.
        EXPECT_EQ(home.currentIndex(), index);
        EXPECT_EQ(home.getTitle(), title) << index;
    }
    const qsizetype before = changes.count();
    // The loop ended on -1, so this sets the value already held.
    home.changePage(-1);
    EXPECT_EQ(changes.count(), before) << "no change, no notification";
}

TEST_F(RouteLifetimes, RefreshReachesTheDashboardOnlyWhenOneIsRegistered)
{
    HomeController home(registry);
    home.refreshProxy(); // nothing registered: nothing happens
    EXPECT_FALSE(registry.isRegistered(QStringLiteral("DashboardController")));

    ASSERT_TRUE(router.replaceAll(Router::kHome));
    // Nothing has looked the dashboard up yet, so this call has to build it. The lookup below then
    // finds that same probe with one refresh counted.
    home.refreshProxy();
    auto *dashboard = qobject_cast<ProbeController *>(lookUp("DashboardController"));
    ASSERT_NE(dashboard, nullptr);
    EXPECT_EQ(dashboard->refreshes, 1);
}

TEST_F(RouteLifetimes, AViewKeepsItsClosedControllerUntilTheViewIsGone)
{
    ASSERT_TRUE(router.replaceAll(Router::kLogin));
    QPointer<QObject> auth = lookUp("AuthController");
    // A bare QObject is enough to play the view, since only its destruction matters here.
    auto view = std::make_unique<QObject>();
    // Called while the controller is built and its route is still on the stack, so the hold is in
    // place before the route leaves.
    registry.keepForView(view.get());

    ASSERT_TRUE(router.replaceAll(Router::kWelcome));
    EXPECT_EQ(closed, QStringList { QStringLiteral("AuthController") }) << "it closes as its route leaves";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(auth) << "its view is still finishing its exit transition";
    // The registry has already let go of the closed instance, even though the object itself is
    // still alive for its view.
    EXPECT_FALSE(registry.isBuilt(QStringLiteral("AuthController")));

    // Ending the view lifts the hold. Another round of deferred deletes follows before the pointer
    // is checked.
    view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(auth);
}

// Every route of the program's table names a view that compiles, and the controller its view
// is handed.
TEST(AppPagesTable, EveryRouteHasAViewAndAController)
{
    ManualClock clock;
    AppLogger logger(clock);
    ShellUi shell(logger, clock);
    const Router &router = shell.router();
    // With an empty table the loop would check nothing and the test would pass.
    ASSERT_FALSE(router.routeNames().isEmpty());
    for (const QString &route : router.routeNames()) {
        EXPECT_FALSE(router.controllerOf(route).isEmpty()) << route.toStdString();
        const QString view = router.viewOf(route);
        ASSERT_FALSE(view.isEmpty()) << route.toStdString();
        // Constructing the component compiles the view without creating its items. The status is
        // read at once, so a view that was still loading would fail as well.
        QQmlComponent component(&shell.engine(), QUrl(view));
        EXPECT_EQ(component.status(), QQmlComponent::Ready)
            << route.toStdString() << ": " << component.errorString().toStdString();
    }
    // An unknown route gives an empty view name instead of another route's view.
    EXPECT_TRUE(router.viewOf(QStringLiteral("/nowhere")).isEmpty());
}
} // namespace

#include "shell_routes_test.moc"
