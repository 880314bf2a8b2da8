/*
 * Checks the node list model's rows, change signals and kind texts, and that neither the model nor
 * the configuration manager hands a credential to QML. secretNode fills nodes with distinctive
 * credential strings, secretsOf lists them again, and everythingShown flattens a model into text
 * through its role names, so a leak shows up as a plain substring match. The last test gathers the
 * manager's own properties into one such text and searches it in the same way.
 */
#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/core/path_manager.h"
#include "app/models/node_list_model.h"
#include "app/utils/shared_preferences_util.h"
#include "manual_clock.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// The id ends every credential, so two nodes share none and a failed search names the row it came
// from: id 2 gives "pass-word-2". Type "v2ray" with vless 1 is the pair that makes the kind text
// "VLESS".
NodeModel secretNode(int id, const char *name)
{
    NodeModel node;
    node.id = id;
    node.name = QString::fromUtf8(name);
    node.type = QStringLiteral("v2ray");
    node.vless = 1;
    node.host = QStringLiteral("node%1.kelmar.invalid").arg(id);
    node.passwd = QStringLiteral("pass-word-%1").arg(id);
    node.uuid = QStringLiteral("0b6a7c1e-uuid-%1").arg(id);
    node.vlessPulkey = QStringLiteral("vless-public-key-%1").arg(id);
    node.publicKey = QStringLiteral("reality-public-key-%1").arg(id);
    node.shortId = QStringLiteral("short-id-%1").arg(id);
    node.leables = QStringLiteral("香港 | 0.5x");
    return node;
}

// Dereferences five optional fields without asking, so the node must have them all set, as
// secretNode does. A credential field added to the model is searched for only once it is filled
// there and listed here.
QStringList secretsOf(const NodeModel &node)
{
    return { *node.passwd, *node.uuid, *node.vlessPulkey, *node.publicKey, *node.shortId };
}

// Everything a QML delegate could read of the model, as one text.
QString everythingShown(const QAbstractItemModel &model)
{
    QString shown;
    const auto roles = model.roleNames();
    for (int row = 0; row < model.rowCount(); ++row) {
        for (auto it = roles.begin(); it != roles.end(); ++it) {
            shown += QString::fromUtf8(it.value()) + QLatin1Char('=')
                + model.data(model.index(row, 0), it.key()).toString() + QLatin1Char('\n');
        }
    }
    return shown;
}

TEST(NodeListModel, RowsCarryTheDisplayFieldsOnly)
{
    NodeListModel model;
    // Attached before the first fill, so that fill is checked too. In Fatal mode a broken model
    // rule, such as a row count that disagrees with the signals, ends the test program instead of
    // failing one expectation.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const std::vector<NodeModel> nodes { secretNode(1, "东京 01"), secretNode(2, "Osaka") };
    model.setNodes(nodes);

    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex first = model.index(0, 0);
    EXPECT_EQ(model.data(first, NodeListModel::IdRole).toInt(), 1);
    EXPECT_EQ(model.data(first, NodeListModel::NameRole).toString(), QStringLiteral("东京 01"));
    EXPECT_EQ(model.data(first, NodeListModel::KindTextRole).toString(), QStringLiteral("VLESS"));
    EXPECT_EQ(model.data(first, NodeListModel::LabelsRole).toString(), QStringLiteral("香港 | 0.5x"));

    const QString shown = everythingShown(model);
    for (const auto &node : nodes) {
        for (const auto &secret : secretsOf(node)) {
            EXPECT_FALSE(shown.contains(secret)) << secret.toStdString();
        }
    }
    // Role names are checked as well as values. They are lowered first because contains() minds
    // case: a role "shortId" becomes "shortid" and matches "short". The match is by substring, so
    // a harmless role with "key" inside its name would fail too.
    for (const char *forbidden : { "passwd", "uuid", "key", "short" }) {
        for (const auto &role : model.roleNames()) {
            EXPECT_FALSE(role.toLower().contains(forbidden)) << role.toStdString();
        }
    }
}

TEST(NodeListModel, ARefreshOfTheSameLengthRepaintsOnlyChangedRows)
{
    NodeListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<NodeModel> nodes { secretNode(1, "A"), secretNode(2, "B"), secretNode(3, "C") };
    model.setNodes(nodes);

    // The spies start after the first fill, so its signals are not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    nodes[1].name = QStringLiteral("B2");
    model.setNodes(nodes);
    EXPECT_EQ(resets.count(), 0);
    // Renaming "B" to "B2" must give one signal, for row 1 alone. The count is asserted because
    // front() needs an entry; its first argument is the top left index of the changed range.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.front().at(0).toModelIndex().row(), 1);

    // Going from three rows to two changes the length, and this is answered with a reset. The spy
    // was not cleared, so the one reset counted is this one.
    nodes.pop_back();
    model.setNodes(nodes);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.count(), 2);
}

TEST(NodeListModel, KindTextFollowsTheNodeType)
{
    struct Case {
        std::optional<QString> type;
        std::optional<int> vless;
        QString expected;
    };
    // "V2Ray" and "TROJAN" show that the type is compared without regard to case. The vless flag
    // splits one type in two: 1 gives VLESS, while 0 and an absent flag both give VMess.
    const std::vector<Case> cases {
        { std::nullopt, std::nullopt, QStringLiteral("Unknown") },
        { QStringLiteral("V2Ray"), 1, QStringLiteral("VLESS") },
        { QStringLiteral("v2ray"), 0, QStringLiteral("VMess") },
        { QStringLiteral("v2ray"), std::nullopt, QStringLiteral("VMess") },
        { QStringLiteral("shadowsocks"), std::nullopt, QStringLiteral("Shadowsocks") },
        { QStringLiteral("TROJAN"), std::nullopt, QStringLiteral("Trojan") },
    };
    for (const auto &c : cases) {
        NodeModel node;
        node.type = c.type;
        node.vless = c.vless;
        EXPECT_EQ(nodeTypeText(node), c.expected) << c.type.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(NodeListModel, NoPropertyOfTheConfigurationManagerShowsASecret)
{
    // The objects are declared in the order they build on each other. Destruction runs backwards,
    // so the manager goes first and the directory with its files last.
    QTemporaryDir dir;
    ManualClock clock;
    PathManager paths(dir.path());
    paths.initialize();
    AppLogger logger(clock);
    SharedPreferencesUtil preferences(
        dir.filePath(QStringLiteral("prefs.ini")), std::make_unique<OwnerOnlyFileProtector>(), logger);
    AppConfigManager manager(paths, logger, preferences, clock);
    ASSERT_TRUE(manager.initialize());

    const std::vector<NodeModel> nodes { secretNode(1, "A"), secretNode(2, "B") };
    manager.setNodeList(nodes);
    // The second node is selected, so the id 2 expected at the end cannot be mistaken for the
    // first row's.
    ASSERT_TRUE(manager.setSelectedNode(nodes[1]));
    LoginModel login;
    login.token = QStringLiteral("bearer-token-value");
    manager.setLoginInfo(login);

    // Read every property QML can bind to, the node rows included.
    QString shown;
    const QMetaObject *meta = manager.metaObject();
    // Starting at propertyOffset() leaves out what is inherited, such as QObject's objectName, and
    // reads what the manager's own class declares.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QVariant value = meta->property(i).read(&manager);
        // A model pointer has no JSON form that would show its rows, so it is read through its
        // roles as a delegate would.
        if (auto *model = value.value<NodeListModel *>()) {
            shown += everythingShown(*model);
        } else {
            // A JSON document holds an array or an object at the top, not a bare value, so each
            // value is wrapped in a list: the id 2 becomes [2].
            shown += QString::fromUtf8(QJsonDocument::fromVariant(QVariantList { value }).toJson());
        }
    }
    // Guards the searches below: over an empty text they would all pass without having looked at
    // anything.
    EXPECT_TRUE(shown.contains(QStringLiteral("B"))) << "the rows do reach QML";
    QStringList secrets { QStringLiteral("bearer-token-value") };
    for (const auto &node : nodes) {
        secrets += secretsOf(node);
    }
    for (const auto &secret : secrets) {
        EXPECT_FALSE(shown.contains(secret)) << secret.toStdString();
    }
    EXPECT_EQ(manager.property("selectedNodeId").toInt(), 2);
    EXPECT_TRUE(manager.property("loggedIn").toBool());
}
} // namespace
