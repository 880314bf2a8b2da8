// The account records: where each field is read from, strict and lenient integers, and what
// is written back.

#include "app/models/login_model.h"
#include "app/models/sys_config_model.h"
#include "app/models/update_version_model.h"
#include "app/models/user_model.h"

#include <gtest/gtest.h>

namespace
{
// Goes through the same json::parse as real replies, so the models below receive what they would
// get in use.
Json parse(const char *text) { return json::parse(QByteArray(text)); }

// The token is looked up as token, then access_token, then access_token inside data. The account
// is looked up as user inside data, then user at the top, then data itself. A null moves the
// search on to the next place, and the name of each case says which step it fixes.
TEST(LoginModel, TokenAndAccountComeFromTheFirstPlaceThatHasThem)
{
    struct Case {
        const char *name;
        const char *reply;
        std::optional<QString> token;
        std::optional<QString> email;
    };
    const Case cases[] = {
        { "token in data access_token, account in data user",
            R"({"ret":1,"data":{"access_token":"A","user":{"email":"u@x.invalid"}}})", QStringLiteral("A"),
            QStringLiteral("u@x.invalid") },
        { "account read from data itself when it has no user",
            R"({"ret":1,"token":"T","data":{"email":"d@x.invalid","id":7}})", QStringLiteral("T"),
            QStringLiteral("d@x.invalid") },
        { "top token wins over access_token", R"({"token":"T","access_token":"A","data":{"access_token":"D"}})",
            QStringLiteral("T"), std::nullopt },
        { "top access_token wins over the one in data", R"({"access_token":"A","data":{"access_token":"D"}})",
            QStringLiteral("A"), std::nullopt },
        { "data user wins over top user",
            R"({"user":{"email":"top@x.invalid"},"data":{"user":{"email":"in@x.invalid"}}})", std::nullopt,
            QStringLiteral("in@x.invalid") },
        { "top user wins over data itself", R"({"user":{"email":"top@x.invalid"},"data":{"email":"data@x.invalid"}})",
            std::nullopt, QStringLiteral("top@x.invalid") },
        { "null counts as absent", R"({"token":null,"access_token":"A","data":null})", QStringLiteral("A"),
            std::nullopt },
        { "data token alone is not read", R"({"data":{"token":"D"}})", std::nullopt, std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const LoginModel model = LoginModel::fromJson(parse(c.reply));
        EXPECT_EQ(model.token, c.token);
        // A reply without an account and an account without an email both compare as no value
        // here.
        EXPECT_EQ(model.data ? model.data->email : std::nullopt, c.email);
    }
}

TEST(LoginModel, LinksPreferDataAndRoundTrip)
{
    // One link for each situation: user_buy is in both places and data wins, subUrl2 is only at
    // the top, tutorial only in data, and affurl in neither, so it stays empty.
    const LoginModel model = LoginModel::fromJson(parse(
        R"({"token":"T","user_buy":"top-buy","subUrl2":"top-sub2","data":{"user_buy":"data-buy","tutorial":"data-tut","user":{"id":1}}})"));
    EXPECT_EQ(model.userBuy, QStringLiteral("data-buy"));
    EXPECT_EQ(model.subUrl2, QStringLiteral("top-sub2"));
    EXPECT_EQ(model.tutorial, QStringLiteral("data-tut"));
    EXPECT_FALSE(model.affurl);

    // Written back with only the present fields, in order, the account under "data".
    const Json written = model.toJson();
    EXPECT_EQ(json::dump(written),
        QStringLiteral(
            R"({"token":"T","data":{"id":1},"tutorial":"data-tut","user_buy":"data-buy","subUrl2":"top-sub2"})"));
    // The written form differs from the reply, with the account directly under data and the links
    // at the top. It still reads back to an equal model, because both are places the reader falls
    // back to.
    EXPECT_EQ(LoginModel::fromJson(written), model);
}

TEST(LoginModel, RejectsRepliesOfTheWrongShape)
{
    // The wrong shape sits at a different level each time: the reply itself, the token, the user
    // inside data, and data. None of them may be treated as a missing value.
    for (const char *reply :
        { R"([1])", R"("text")", R"({"token":5})", R"({"data":{"user":[1]}})", R"({"data":[1]})" }) {
        EXPECT_THROW((void)LoginModel::fromJson(parse(reply)), JsonShapeError) << reply;
    }
}

// The second name of a field counts only when the first is absent: account for email, nickname for
// name, expired_at for created_at. The second object has both names of each and must keep the
// first.
TEST(UserData, FallbacksAndStrictIntegers)
{
    const UserData fallback = UserData::fromJson(
        parse(R"({"account":"acc@x.invalid","nickname":"Nick","expired_at":"2030-01-01 00:00:00"})"));
    EXPECT_EQ(fallback.email, QStringLiteral("acc@x.invalid"));
    EXPECT_EQ(fallback.name, QStringLiteral("Nick"));
    EXPECT_EQ(fallback.createdAt, QStringLiteral("2030-01-01 00:00:00"));

    const UserData own = UserData::fromJson(parse(
        R"({"email":"e@x.invalid","account":"acc","name":"N","nickname":"Nick","created_at":"C","expired_at":"E"})"));
    EXPECT_EQ(own.email, QStringLiteral("e@x.invalid"));
    EXPECT_EQ(own.name, QStringLiteral("N"));
    EXPECT_EQ(own.createdAt, QStringLiteral("C"));

    // Strict means that the JSON number must be written as an integer. 443.0 is refused although
    // its fraction is zero, whereas UserModel below reads the same text as 443.
    EXPECT_THROW((void)UserData::fromJson(parse(R"({"port":443.0})")), JsonShapeError);
    EXPECT_THROW((void)UserData::fromJson(parse(R"({"u":1.5})")), JsonShapeError);
    EXPECT_THROW((void)UserData::fromJson(parse(R"({"id":"7"})")), JsonShapeError);
    // Traffic counters are byte counts well past 32 bits.
    EXPECT_EQ(UserData::fromJson(parse(R"({"transfer_enable":107374182400})")).transferEnable, 107374182400LL);
}

TEST(UserData, AnyValuesAreKeptAsDelivered)
{
    // Apart from id, these fields hold whatever JSON arrives, here an object, a mixed list, a
    // fraction and a text. Converting one of them to a fixed type would break the round trip.
    const Json object
        = parse(R"({"id":1,"ban_time":{"until":"x"},"group":[1,"a"],"reset_time":3.5,"user_group_id":"g"})");
    const UserData user = UserData::fromJson(object);
    EXPECT_EQ(user.group, Json::array({ 1, "a" }));
    EXPECT_EQ(user.toJson(), object);
}

// Two rules meet in this model. Port and id are cut to integers, so 443.0 gives 443 and 12.9 gives
// 12. The traffic values stay raw JSON, so 1.5e11 is written back as a floating-point number and
// "12" as text.
TEST(UserModel, LenientIntegersAndOrderedOutput)
{
    const UserModel model = UserModel::fromJson(
        parse(R"({"status":1,"port":443.0,"id":12.9,"transfer_enable":1.5e11,"u":"12","expired_at":"2030-01-01"})"));
    EXPECT_EQ(model.port, 443);
    EXPECT_EQ(model.id, 12);
    EXPECT_EQ(model.transferEnable, Json(1.5e11));
    EXPECT_EQ(model.u, Json("12"));
    // The order of the output belongs to the model, not to the reply: status comes first in the
    // input and last here.
    EXPECT_EQ(json::dump(model.toJson()),
        QStringLiteral(
            R"({"id":12,"port":443,"transfer_enable":150000000000.0,"u":"12","expired_at":"2030-01-01","status":1})"));
    // Leniency covers numbers only. Digits in a text are still refused.
    EXPECT_THROW((void)UserModel::fromJson(parse(R"({"port":"443"})")), JsonShapeError);
}

TEST(SysConfigModel, TagDropsTheFraction)
{
    // 2.9 becomes 2 by truncation, not rounding. The unknown key extra is ignored when reading and
    // is therefore missing from the output.
    const SysConfigModel model
        = SysConfigModel::fromJson(parse(R"({"tag":2.9,"user_rofile":"p","user_buy":"b","extra":1})"));
    EXPECT_EQ(model.tag, 2);
    EXPECT_EQ(model.userRofile, QStringLiteral("p"));
    EXPECT_EQ(json::dump(model.toJson()), QStringLiteral(R"({"user_buy":"b","user_rofile":"p","tag":2})"));
    EXPECT_THROW((void)SysConfigModel::fromJson(parse(R"({"app_name":1})")), JsonShapeError);
}

TEST(UpdateVersionModel, ReadsAndWritesBack)
{
    const Json object = parse(
        R"({"id":3,"appname":"K","appversion":"2.3.0","appdownload":"d","appmsg":"m","appdown":"d2","versionupdate":1})");
    const UpdateVersionModel model = UpdateVersionModel::fromJson(object);
    EXPECT_EQ(model.appversion, QStringLiteral("2.3.0"));
    EXPECT_EQ(model.versionupdate, 1);
    // Every key of the reply has to come back unchanged, so a field added to reading must be added
    // to writing too.
    EXPECT_EQ(model.toJson(), object);
    EXPECT_EQ(UpdateVersionModel::fromJson(parse(R"({"versionupdate":1.0})")).versionupdate, 1);
}

// Every reader of outside input goes through json::parse, so its depth bound is what keeps a
// hostile reply from exhausting the stack in a later dump or copy.
TEST(JsonParse, RefusesNestingDeeperThanTheLimitAndNothingShallower)
{
    // Wraps inner in the given number of brackets. A blank as the closing character leaves the
    // brackets open, since JSON skips trailing blanks, and that makes the unfinished case.
    const auto nested = [](int depth, char open, char close, const std::string &inner) {
        return QByteArray::fromStdString(std::string(static_cast<std::size_t>(depth), open) + inner
            + std::string(static_cast<std::size_t>(depth), close));
    };
    struct Case {
        const char *what;
        QByteArray text;
        bool accepted;
    };
    // The first two rows mark the border: exactly kMaxDepth levels pass and one more fails.
    // Brackets inside a string are plain characters and must not be counted.
    const Case cases[] = {
        { "lists at the limit", nested(json::kMaxDepth, '[', ']', "1"), true },
        { "lists one deeper", nested(json::kMaxDepth + 1, '[', ']', "1"), false },
        { "objects one deeper", QByteArray::fromStdString([] {
             std::string text;
             // The loop includes kMaxDepth itself, so it opens kMaxDepth + 1 objects, matching the
             // closing braces added after it.
             for (int i = 0; i <= json::kMaxDepth; ++i) {
                 text += R"({"a":)";
             }
             return text + "1" + std::string(json::kMaxDepth + 1, '}');
         }()),
            false },
        { "200,000 deep under a key", R"({"ret":)" + nested(200'000, '[', ']', "") + "}", false },
        { "unfinished and deep", nested(200'000, '[', ' ', ""), false },
        { "brackets inside a string", "\"" + nested(200'000, '[', ']', "") + "\"", true },
    };
    for (const Case &item : cases) {
        if (item.accepted) {
            EXPECT_NO_THROW((void)json::parse(item.text)) << item.what;
        } else {
            // The kind of exception matters, not only the refusal. The unfinished text is also
            // malformed, so a depth error proves that parsing stopped at the limit and did not
            // first read to the end.
            try {
                (void)json::parse(item.text);
                ADD_FAILURE() << item.what << " was accepted";
            } catch (const JsonDepthError &error) {
                EXPECT_STREQ(error.what(), "JSON 嵌套超过 64 层") << item.what;
            } catch (const JsonShapeError &error) {
                ADD_FAILURE() << item.what << ": not a depth error: " << error.what();
            }
        }
    }
}
} // namespace
