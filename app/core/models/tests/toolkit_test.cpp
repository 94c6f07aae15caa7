/*
 * Checks the rules that models built on WireModel have in common, using small models of its own.
 * Each model lists its fields in describe, and from that list come reading, writing, the text form
 * and the path in a read error; equality is the compiler's member-wise one. Sample covers the
 * field kinds of server documents and StoredSample those of records kept by the client, which the
 * tests read mainly from short JSON texts. The helpers beneath the models are also tested on their
 * own: deep comparison, OrderedMap and realText.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/models/model_codec.h"
#include "core/models/tests/json_test_support.h"
#include "core/util/tests/scoped_time_zone.h"
#include "platform/json/bounded_json.h"

namespace tandrell::core::models {

// A model with one field of every kind, to check the rules shared by all models.
struct SampleChild : WireModel<SampleChild> {
    std::string name;
    std::optional<std::int64_t> rank;

    static constexpr std::string_view kTypeName = "SampleChild";
    static constexpr auto describe() {
        return std::tuple{required("name", &SampleChild::name), optional("rank", &SampleChild::rank)};
    }
    bool operator==(const SampleChild&) const = default;
};

// Required fields fail the read when absent or null, defaulted ones keep their initial value, and
// optional ones stay empty.
struct Sample : WireModel<Sample> {
    std::int64_t count = 0;
    double ratio = 0.0;
    bool flag = false;
    std::optional<std::string> label;
    std::vector<std::int64_t> numbers;
    // Optional around the list: no children and an empty list stay different, which the defaulted
    // numbers above cannot express.
    std::optional<std::vector<SampleChild>> children;
    // The optional value lets a null entry keep its key: {"12": null} is one entry under 12
    // without a child.
    OrderedMap<std::int64_t, std::optional<SampleChild>> byId;
    OrderedMap<std::string, JsonValue> extra;
    std::optional<DateTime> plainDate;
    // Same type as plainDate, but its codec takes text without a zone as UTC and holds the result
    // in local time.
    std::optional<DateTime> serverDate;
    JsonValue anything;
    // Masked in the text form only; the JSON carries the real value.
    std::string secret;

    static constexpr std::string_view kTypeName = "Sample";
    // The order of this tuple is the order of the members in toJson and of the fields in toString.
    // The third argument given for extra is its JSON name, extra_info, while the text form still
    // prints extra.
    static constexpr auto describe() {
        using M = Sample;
        return std::tuple{
            required("count", &M::count),         defaulted("ratio", &M::ratio),
            defaulted("flag", &M::flag),          optional("label", &M::label),
            defaulted("numbers", &M::numbers),    optional("children", &M::children),
            defaulted("byId", &M::byId),          defaulted("extra", &M::extra, "extra_info"),
            optional("plainDate", &M::plainDate), optional<UtcDateCodec>("serverDate", &M::serverDate),
            defaulted("anything", &M::anything),  defaulted<SecretCodec>("secret", &M::secret)};
    }
    bool operator==(const Sample&) const = default;
};

// The child written without its rank: a model's own codec in place of a tag.
struct ChildWithoutRankCodec : JsonCodec<SampleChild> {
    // Only writing is replaced; reading comes from the base codec, so a rank is read but written
    // as null.
    static Json write(const SampleChild& child) { return Json{{"name", child.name}, {"rank", nullptr}}; }
};

// The field kinds of records this client stores: fields kept out of the JSON or out of the text form,
// declared defaults, a JSON object, a stored date, a call status and a codec of the model's own.
struct StoredSample : WireModel<StoredSample> {
    std::optional<std::string> token;
    // Goes into the JSON but is left out of the text form altogether, not even masked.
    std::string pin;
    std::string mode = "foreground";
    // Starts as an empty object because a default Json is null, and the bare record is expected to
    // write {}.
    Json params = Json::object();
    std::optional<DateTime> stamp;
    CallStatus status = CallStatus::idle;
    std::optional<SampleChild> child;

    static constexpr std::string_view kTypeName = "StoredSample";
    static constexpr auto describe() {
        using M = StoredSample;
        return std::tuple{transient<SecretCodec>("token", &M::token),
                          defaulted<UnlistedSecretCodec>("pin", &M::pin),
                          defaulted("mode", &M::mode),
                          defaulted<JsonObjectCodec>("params", &M::params),
                          optional<ZonedDateCodec>("stamp", &M::stamp),
                          defaulted("status", &M::status),
                          optional<ChildWithoutRankCodec>("child", &M::child)};
    }
    // Compares the members themselves and not the describe list, which is how the transient token
    // comes to count.
    bool operator==(const StoredSample&) const = default;
};

// Explicit instantiation compiles every member of the base for these models, also those no test
// calls; it has to come after the types are complete.
template struct WireModel<SampleChild>;
template struct WireModel<Sample>;
template struct WireModel<StoredSample>;

namespace {

using testkit::parse;
using testkit::readError;

Sample read(const std::string& text) {
    return Sample::fromJson(parse(text));
}

TEST(ToolkitTest, NumbersBooleansAndTextsAreNeverConvertedIntoEachOther) {
    struct Case {
        std::string json;
        std::optional<std::int64_t> count;  // no value: the read fails
    };
    // Numbers with a fraction are cut towards zero, so 3.9 gives 3 and -3.9 gives -3. Both ends of
    // int64 still fit; 9.3e18 lies above 9223372036854775807 and is refused instead of wrapping
    // around, as is the largest unsigned 64-bit value.
    const std::vector<Case> cases = {
        {R"({"count": 7})", 7},
        {R"({"count": 7.0})", 7},
        {R"({"count": 3.9})", 3},
        {R"({"count": -3.9})", -3},
        {R"({"count": -9223372036854775808})", INT64_MIN},
        {R"({"count": 9223372036854775807})", INT64_MAX},
        {R"({"count": "7"})", std::nullopt},
        {R"({"count": true})", std::nullopt},
        {R"({"count": 1e300})", std::nullopt},
        {R"({"count": 9.3e18})", std::nullopt},
        {R"({"count": 18446744073709551615})", std::nullopt},
        {R"({"count": 1, "flag": 1})", std::nullopt},
        {R"({"count": 1, "ratio": "0.5"})", std::nullopt},
        {R"({"count": 1, "label": 5})", std::nullopt},
        {R"({"count": 1, "numbers": [1, "2"]})", std::nullopt},
        {R"({"count": 1, "numbers": {}})", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.count) {
            EXPECT_EQ(read(c.json).count, *c.count) << c.json;
        } else {
            EXPECT_NE(readError([&] { read(c.json); }), "") << c.json;
        }
    }
    EXPECT_EQ(read(R"({"count": 1, "ratio": 2})").ratio, 2.0);
}

TEST(ToolkitTest, MissingAndNullMembersTakeTheirDefaults) {
    const Sample bare = read(R"({"count": 1})");
    const Sample nulls = read(
        R"({"count": 1, "ratio": null, "flag": null, "label": null, "numbers": null, "children": null,
            "byId": null, "extra_info": null, "plainDate": null, "serverDate": null, "anything": null})");
    EXPECT_EQ(bare, nulls);
    EXPECT_EQ(bare.ratio, 0.0);
    EXPECT_FALSE(bare.flag);
    EXPECT_FALSE(bare.label);
    EXPECT_TRUE(bare.numbers.empty());
    EXPECT_FALSE(bare.children);
    EXPECT_TRUE(bare.byId.empty());
    EXPECT_TRUE(bare.anything.isNull());
    // Unknown members are passed over, so a document with additional members reads the same.
    EXPECT_EQ(read(R"({"count": 1, "unknown": [1, 2], "other": {}})"), bare);
}

TEST(ToolkitTest, ReadErrorsNameThePathAndTheKindButNeverTheValue) {
    struct Case {
        std::string json;
        std::string message;
    };
    // Members are joined with dots, list elements appear by index and integer-keyed entries by
    // their quoted name. A member name that is no integer comes from the document too, so there
    // the path stops at byId and the text only speaks of another member name.
    const std::vector<Case> cases = {
        {R"({})", "Cannot read Sample at count: expected integer, found nothing"},
        {R"({"count": null})", "Cannot read Sample at count: expected integer, found null"},
        {R"({"count": "hunter2"})", "Cannot read Sample at count: expected integer, found text"},
        {R"([1])", "Cannot read Sample: expected object, found array"},
        {R"({"count": 1, "children": [{"name": "a"}, {"name": 12}]})",
         "Cannot read Sample at children[1].name: expected text, found number"},
        {R"({"count": 1, "children": [{"name": "a"}, "hunter2"]})",
         "Cannot read Sample at children[1]: expected object, found text"},
        {R"({"count": 1, "byId": {"7": {"rank": 1}}})",
         "Cannot read Sample at byId[\"7\"].name: expected text, found nothing"},
        {R"({"count": 1, "byId": {"hunter2": null}})",
         "Cannot read Sample at byId: expected decimal integer member names, found another member name"},
        {R"({"count": 1, "plainDate": "hunter2"})",
         "Cannot read Sample at plainDate: expected ISO-8601 date text, found text in another format"},
        {R"({"count": 1, "serverDate": 1709287200})",
         "Cannot read Sample at serverDate: expected ISO-8601 date text, found number"},
        {R"({"count": 1, "extra_info": []})",
         "Cannot read Sample at extra_info: expected object, found array"},
    };
    for (const auto& c : cases) {
        const std::string message = readError([&] { read(c.json); });
        EXPECT_EQ(message, c.message) << c.json;
        EXPECT_EQ(message.find("hunter2"), std::string::npos);
    }
}

TEST(ToolkitTest, IntegerKeyedMapsParseDecimalMemberNames) {
    // A sign is allowed in either direction: +4 becomes 4 and -3 stays -3.
    const Sample sample =
        read(R"({"count": 1, "byId": {"12": null, "-3": {"name": "a"}, "+4": {"name": "b"}}})");
    ASSERT_EQ(sample.byId.size(), 3u);
    EXPECT_EQ(sample.byId.at(12), std::nullopt);
    EXPECT_EQ(sample.byId.at(-3)->name, "a");
    EXPECT_EQ(sample.byId.at(4)->name, "b");
    // Refused are empty, fractional, hexadecimal, padded and doubly signed names, and the last
    // one, which does not fit into 64 bits.
    for (const char* name : {"", "1.5", "0x10", " 1", "1 ", "+-1", "99999999999999999999"}) {
        const Json json = {{"count", 1}, {"byId", {{name, nullptr}}}};
        EXPECT_NE(readError([&] { Sample::fromJson(json); }), "") << name;
    }
    // Two names for one id: the later value wins, the first place stays.
    const Sample twice =
        read(R"({"count": 1, "byId": {"12": {"name": "a"}, "3": null, "012": {"name": "b"}}})");
    // 12 and 012 are the same id: two entries remain, 12 still first, now with the child b.
    ASSERT_EQ(twice.byId.size(), 2u);
    EXPECT_EQ(twice.byId.begin()->first, 12);
    EXPECT_EQ(twice.byId.at(12)->name, "b");
    // The same in a map of many entries.
    std::string many = R"({"count": 1, "byId": {)";
    // The ids 0 to 49,999 come first, each followed by a comma, and +7 closes the object. It names
    // id 7 again, so the size stays at 50,000, entry 7 keeps its place with the new child, and the
    // last entry is still 49,999.
    for (int i = 0; i < 50'000; ++i) {
        many += "\"" + std::to_string(i) + "\": null, ";
    }
    const Sample large = read(many + R"("+7": {"name": "again"}}})");
    ASSERT_EQ(large.byId.size(), 50'000u);
    EXPECT_EQ(std::next(large.byId.begin(), 7)->first, 7);
    EXPECT_EQ(large.byId.at(7)->name, "again");
    EXPECT_EQ((--large.byId.end())->first, 49'999);
}

TEST(ToolkitTest, MapsCompareWhateverTheirOrderAndListsInOrder) {
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    // Order counts in lists, also in nested ones, but not in objects or maps. Numbers compare by
    // value, so 42 equals 42.0, while the text 42 is something else.
    const std::vector<Case> cases = {
        {R"({"count": 1, "byId": {"1": null, "2": {"name": "x"}}})",
         R"({"count": 1, "byId": {"2": {"name": "x"}, "1": null}})", true},
        {R"({"count": 1, "extra_info": {"a": {"x": 1, "y": [1, 2]}, "b": 2}})",
         R"({"count": 1, "extra_info": {"b": 2, "a": {"y": [1, 2], "x": 1}}})", true},
        {R"({"count": 1, "extra_info": {"a": {"y": [1, 2]}}})",
         R"({"count": 1, "extra_info": {"a": {"y": [2, 1]}}})", false},
        {R"({"count": 1, "numbers": [1, 2]})", R"({"count": 1, "numbers": [2, 1]})", false},
        {R"({"count": 1, "children": []})", R"({"count": 1})", false},
        {R"({"count": 1, "byId": {"1": null}})", R"({"count": 1, "byId": {"1": null, "2": null}})", false},
        {R"({"count": 1, "byId": {"1": null, "2": null}})", R"({"count": 1, "byId": {"2": null, "3": null}})",
         false},
        {R"({"count": 1, "anything": 42})", R"({"count": 1, "anything": "42"})", false},
        {R"({"count": 1, "anything": 42})", R"({"count": 1, "anything": 42.0})", true},
        {R"({"count": 1, "anything": [true, null]})", R"({"count": 1, "anything": [true, null]})", true},
        {R"({"count": 1, "anything": {}})", R"({"count": 1, "anything": []})", false},
        {R"({"count": 1, "serverDate": "2024-03-01T10:00:00Z"})",
         R"({"count": 1, "serverDate": "2024-03-01T12:00:00+02:00"})", true},
        {R"({"count": 1, "plainDate": "2024-03-01T10:00:00Z"})",
         R"({"count": 1, "plainDate": "2024-03-01T10:00:00"})", false},
    };
    // Under UTC both plain dates of the last case name the same instant, so what makes them differ
    // is that one is marked as UTC and the other as local.
    core::testkit::ScopedTimeZone zone("UTC");
    for (const auto& c : cases) {
        const Sample a = read(c.a);
        const Sample b = read(c.b);
        EXPECT_EQ(a == b, c.equal) << c.a << " / " << c.b;
        if (c.equal) {
            EXPECT_EQ(a.hash(), b.hash()) << c.a;
            EXPECT_EQ(std::hash<Sample>{}(a), a.hash());
        }
    }
}

TEST(ToolkitTest, WritesEveryKeyInFieldOrder) {
    core::testkit::ScopedTimeZone zone("UTC");
    const Sample bare = read(R"({"count": 1})");
    // No member is dropped when empty, and ratio is written as 0.0, so that it stays recognisable
    // as a real.
    EXPECT_EQ(bare.toJson().dump(),
              R"({"count":1,"ratio":0.0,"flag":false,"label":null,"numbers":[],"children":null,"byId":{},)"
              R"("extra_info":{},"plainDate":null,"serverDate":null,"anything":null,"secret":""})");

    // Written just as dump writes it, without spaces, in field order and with three fraction
    // digits for whole seconds, because the result is compared as text. In byId, 9 stands before
    // 2: insertion order is kept, not sorted.
    const std::string full =
        R"({"count":-2,"ratio":0.25,"flag":true,"label":"l","numbers":[3,1],"children":[{"name":"c","rank":null}],)"
        R"("byId":{"9":{"name":"n","rank":4},"2":null},"extra_info":{"z":{"k":[1,"v"]},"a":null},)"
        R"("plainDate":"2024-03-01T10:00:00.000Z","serverDate":"2024-03-01T10:00:00.000001Z","anything":"512",)"
        R"("secret":"s"})";
    const Sample sample = read(full);
    EXPECT_EQ(sample.toJson().dump(), full);
    EXPECT_EQ(Sample::fromJson(sample.toJson()), sample);
}

TEST(ToolkitTest, PlainDatesKeepTheZoneOfTheirText) {
    // A zone with a half-hour offset: 10:00 UTC is 15:30 there, which gives the hour 15 checked
    // below.
    core::testkit::ScopedTimeZone zone("Asia/Kolkata");
    const Sample utc = read(R"({"count": 1, "plainDate": "2024-03-01T10:00:00Z"})");
    ASSERT_TRUE(utc.plainDate);
    EXPECT_TRUE(utc.plainDate->isUtc());
    EXPECT_EQ(utc.toJson()["plainDate"], "2024-03-01T10:00:00.000Z");
    const Sample local = read(R"({"count": 1, "plainDate": "2024-03-01T10:00:00"})");
    // Without a zone in the text the date stays local and is written without Z.
    EXPECT_FALSE(local.plainDate->isUtc());
    EXPECT_EQ(local.toJson()["plainDate"], "2024-03-01T10:00:00.000");
    // Server dates come out in local time and are written back as the same UTC instant.
    const Sample server = read(R"({"count": 1, "serverDate": "2024-03-01T10:00:00"})");
    EXPECT_FALSE(server.serverDate->isUtc());
    EXPECT_EQ(server.serverDate->civil().hour, 15);
    EXPECT_EQ(server.toJson()["serverDate"], "2024-03-01T10:00:00.000Z");
}

TEST(ToolkitTest, TextFormListsEveryFieldAndMasksSecrets) {
    core::testkit::ScopedTimeZone zone("UTC");
    const Sample sample = read(
        R"({"count": 3, "ratio": 2, "label": "hi", "numbers": [1, 2], "children": [{"name": "c"}],
            "byId": {"5": null, "6": {"name": "d", "rank": 1}}, "extra_info": {"k": {"n": [1.5, "t"]}},
            "plainDate": "2024-03-01T10:00:00.123456Z", "serverDate": "2024-03-01T10:00:00",
            "anything": 7, "secret": "hunter2"})");
    // The text form differs from the JSON in several ways: fields go by their own names, so extra
    // and not extra_info, dates are cut to milliseconds, .123456 becoming .123, and Z marks only a
    // UTC date.
    EXPECT_EQ(
        sample.toString(),
        "Sample(count: 3, ratio: 2.0, flag: false, label: hi, numbers: [1, 2], "
        "children: [SampleChild(name: c, rank: null)], byId: {5: null, 6: SampleChild(name: d, rank: 1)}, "
        "extra: {k: {n: [1.5, t]}}, plainDate: 2024-03-01 10:00:00.123Z, serverDate: 2024-03-01 "
        "10:00:00.000, "
        "anything: 7, secret: ***)");
}

TEST(ToolkitTest, CopyWithChangesOnlyWhatItIsGiven) {
    const Sample original = read(R"({"count": 1, "label": "a", "numbers": [1], "children": []})");
    const Sample changed = with(original, [](Sample& s) {
        s.count = 2;
        s.label.reset();
    });
    EXPECT_EQ(changed.count, 2);
    EXPECT_FALSE(changed.label);
    EXPECT_EQ(changed.numbers, original.numbers);
    EXPECT_EQ(changed.children, original.children);
    EXPECT_EQ(original.count, 1);
    EXPECT_EQ(original.label, "a");
    EXPECT_EQ(with(original, [](Sample&) {}), original);
}

TEST(ToolkitTest, EqualValuesShareAHashSlot) {
    std::unordered_set<Sample> set;
    set.insert(read(R"({"count": 1, "byId": {"1": null, "2": null}})"));
    // The lookup needs both the hash and the comparison to ignore map order; with only one of them
    // the entry could be missed.
    EXPECT_TRUE(set.contains(read(R"({"count": 1, "byId": {"2": null, "1": null}})")));
    EXPECT_FALSE(set.contains(read(R"({"count": 2})")));
}

TEST(ToolkitTest, ListsOfModelsNameTheFailingElement) {
    EXPECT_EQ(listFromJson<SampleChild>(parse(R"([{"name": "a"}, {"name": "b", "rank": 2}])")).size(), 2u);
    EXPECT_TRUE(listFromJson<SampleChild>(parse("[]")).empty());
    // The path begins with the index, since there is no member above the list, and the name is
    // that of the element type.
    EXPECT_EQ(readError([] { listFromJson<SampleChild>(parse(R"([{"name": "a"}, {"rank": 2}])")); }),
              "Cannot read SampleChild at [1].name: expected text, found nothing");
    EXPECT_EQ(readError([] { listFromJson<SampleChild>(parse(R"({"name": "a"})")); }),
              "Cannot read SampleChild: expected array, found object");
}

TEST(ToolkitTest, StoredRecordFieldsReadWriteAndPrintAsDeclared) {
    core::testkit::ScopedTimeZone zone("UTC");
    // token is ignored, and null for mode and params leaves foreground and {} in place, so the
    // result equals a record that was never read.
    const StoredSample bare =
        StoredSample::fromJson(parse(R"({"token": "t", "mode": null, "params": null})"));
    EXPECT_EQ(bare, StoredSample{})
        << "a transient field is never read; a defaulted one keeps its declared value";
    EXPECT_EQ(bare.mode, "foreground");
    EXPECT_TRUE(bare.params.is_object());
    EXPECT_EQ(bare.toJson().dump(),
              R"({"pin":"","mode":"foreground","params":{},"stamp":null,"status":"idle","child":null})");

    // The expected output, differing from the input below in two places: the stamp gains .000 and
    // rank 7 becomes null.
    const std::string full =
        R"({"pin":"1234","mode":"background","params":{"y":2,"x":[1]},"stamp":"2024-03-01T10:00:00.000Z",)"
        R"("status":"ringing","child":{"name":"c","rank":null}})";
    StoredSample sample = StoredSample::fromJson(
        parse(R"({"pin":"1234","mode":"background","params":{"y":2,"x":[1]},"stamp":"2024-03-01T10:00:00Z",)"
              R"("status":"ringing","child":{"name":"c","rank":7}})"));
    EXPECT_EQ(sample.child->rank, 7);
    EXPECT_EQ(sample.toJson().dump(), full) << "the model's own codec writes the child";
    sample.token = "secret-token";
    EXPECT_EQ(sample.toJson().dump(), full) << "a transient field is never written";
    EXPECT_EQ(sample.toString(),
              "StoredSample(token: ***, mode: background, params: {y: 2, x: [1]}, stamp: 2024-03-01 "
              "10:00:00.000Z, status: CallStatus.ringing, child: SampleChild(name: c, rank: 7))");
    StoredSample other = sample;
    other.token.reset();
    EXPECT_NE(other, sample) << "a transient field counts for equality";
    EXPECT_NE(other.hash(), sample.hash());
    EXPECT_NE(other.toString().find("token: null"), std::string::npos);

    // One bad value per text: a list for an object, an unknown status name, a number for a status,
    // a 13th month and a number for a text. No default steps in for a value of the wrong kind.
    for (const char* bad : {R"({"params": []})", R"({"status": "accepted"})", R"({"status": 1})",
                            R"({"stamp": "2024-13-01T00:00:00Z"})", R"({"mode": 5})"}) {
        EXPECT_NE(readError([&] { StoredSample::fromJson(parse(bad)); }), "") << bad;
    }
}

TEST(ToolkitTest, AnyValueAndObjectFieldsHoldNoMoreThanTheOutsideDepthLimit) {
    const auto nested = [](int depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    constexpr int kLimit = platform::json::kMaxDepth;
    // Built by the library's own parser, which has no limit, and moved into place last (a copy would recurse,
    // and adding a member may copy the others): a value made in code is held to the same limit as outside
    // text.
    for (const int depth : {kLimit - 1, kLimit, 100'000}) {
        const bool fits = depth < kLimit;  // the parameters object around it is one level more
        Json stored = Json::object();
        stored["params"] = Json::object();
        stored["params"]["deep"] = Json::parse(nested(depth));
        const std::string error = readError([&] { StoredSample::fromJson(stored); });
        EXPECT_EQ(error.empty(), fits) << depth << ": " << error;

        Json sample = Json::object();
        sample["count"] = 1;
        sample["extra_info"] = Json::object();
        sample["extra_info"]["deep"] = Json::parse(nested(depth));
        // Here each value of the map is measured on its own, so depth kLimit still passes; under
        // params above it would already be one level too many.
        EXPECT_EQ(readError([&] { Sample::fromJson(sample); }).empty(), depth <= kLimit) << depth;
    }
}

TEST(ToolkitTest, ObjectsOfManyMembersCompareAndHashWhateverTheirOrder) {
    // Searching one object from the start for each member of the other could take up to 400
    // million steps, so a slow comparison would show in the run time.
    constexpr int kMembers = 20'000;
    std::string forward = "{";
    std::string backward = "{";
    for (int i = 0; i < kMembers; ++i) {
        forward += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
        const int j = kMembers - 1 - i;
        backward += (i ? ",\"k" : "\"k") + std::to_string(j) + "\":" + std::to_string(j);
    }
    const Json a = platform::json::parse(forward + "}");
    const Json b = platform::json::parse(backward + "}");
    EXPECT_TRUE(JsonValue::deepEqual(a, b));
    EXPECT_EQ(JsonValue::deepHash(a), JsonValue::deepHash(b));
    EXPECT_FALSE(JsonValue::deepEqual(a, platform::json::parse(backward + ",\"k7\":\"seven\"}")));
    // One member more on one side is enough, even though all 20,000 others agree.
    EXPECT_FALSE(JsonValue::deepEqual(a, platform::json::parse(forward + ",\"extra\":1}")));
}

TEST(OrderedMapTest, KeepsInsertionOrderAndPlaceOnReassignment) {
    OrderedMap<std::string, int> map{{"b", 1}, {"a", 2}};
    // Assigning to a present key changes the value in place, so b stays in front, while the new c
    // is appended.
    map.insertOrAssign("b", 3);
    map.insertOrAssign("c", 4);
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(map.at("b"), 3);
    EXPECT_TRUE(map.erase("a"));
    EXPECT_FALSE(map.contains("a"));
    EXPECT_THROW(map.at("a"), std::out_of_range);
    EXPECT_EQ(map, (OrderedMap<std::string, int>{{"c", 4}, {"b", 3}}));
}

TEST(RealTextTest, AlwaysHasADigitAfterThePoint) {
    EXPECT_EQ(realText(0.0), "0.0");
    EXPECT_EQ(realText(-2.0), "-2.0");
    EXPECT_EQ(realText(0.1), "0.1");
    // With an exponent the text already reads as a real, so nothing is added.
    EXPECT_EQ(realText(1e21), "1e+21");
}

}  // namespace
}  // namespace tandrell::core::models
