/*
 * Checks the lists and maps whose copies share their elements until one of them changes. The tests
 * keep a const copy, change the other and then look at both: the old one must be as before, and
 * the untouched elements must be the same in both. Holder puts the two collections through the
 * model codec at the end, where they read and write like an ordinary JSON array and object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/models/model_codec.h"
#include "core/models/shared_list.h"
#include "core/models/shared_map.h"
#include "platform/json/bounded_json.h"

namespace tandrell::core::models {
namespace {

// Smallest model with one shared list and one shared map under an integer key; both are required,
// so an absent member would fail the read.
struct Holder : WireModel<Holder> {
    SharedList<std::string> lines;
    SharedMap<std::int64_t, std::string> names;

    static constexpr std::string_view kTypeName = "Holder";
    static constexpr auto describe() {
        return std::tuple{required("lines", &Holder::lines), required("names", &Holder::names)};
    }
    bool operator==(const Holder&) const = default;
};

std::vector<std::string> keysOf(const SharedMap<std::string, int>& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) {
        keys.push_back(key);
    }
    return keys;
}

TEST(SharedListTest, AChangeLeavesEarlierCopiesAsTheyWereAndSharesWhatItLeftAlone) {
    const SharedList<std::string> before{"a", "b", "c"};
    SharedList<std::string> after = before;
    EXPECT_TRUE(after.sharesElementsWith(before));

    after.set(1, "B");
    after.push_back("d");
    // Inserting in front moves everything by one: element 1 of after is element 0 of before, and
    // element 3 is its element 2.
    after.insert(after.begin(), "z");

    EXPECT_EQ(before.toVector(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(after.toVector(), (std::vector<std::string>{"z", "a", "B", "c", "d"}));
    EXPECT_EQ(after.element(1), before.element(0));
    EXPECT_EQ(after.element(3), before.element(2));
    EXPECT_NE(after.element(2), before.element(1));
}

TEST(SharedListTest, UpdateAndEraseCopyOnlyTheElementsTheyTouch) {
    const SharedList<std::string> before{"keep", "drop", "edit", "keep"};
    SharedList<std::string> after = before;

    EXPECT_EQ(erase_if(after, [](const std::string& line) { return line == "drop"; }), 1U);
    // The callback returns a replacement or nullopt to leave the element alone; update gives back
    // the number of replacements, here 1.
    EXPECT_EQ(after.update([](const std::string& line) -> std::optional<std::string> {
        return line == "edit" ? std::optional<std::string>("edited") : std::nullopt;
    }),
              1U);

    EXPECT_EQ(after.toVector(), (std::vector<std::string>{"keep", "edited", "keep"}));
    EXPECT_EQ(after.element(0), before.element(0));
    EXPECT_EQ(after.element(2), before.element(3));
    EXPECT_EQ(before.size(), 4U);
    EXPECT_EQ(erase_if(after, [](const std::string& line) { return line == "gone"; }), 0U);
}

TEST(SharedListTest, ListsEqualByTheirElementsInOrderWhetherSharedOrNot) {
    const SharedList<std::string> list{"a", "b"};
    EXPECT_EQ(list, SharedList<std::string>({"a", "b"}));
    EXPECT_NE(list, SharedList<std::string>({"b", "a"}));
    EXPECT_NE(list, SharedList<std::string>({"a"}));
    EXPECT_EQ(SharedList<std::string>(), SharedList<std::string>(std::vector<std::string>{}));
}

TEST(SharedMapTest, KeepsInsertionOrderAndEarlierCopiesAsTheyWere) {
    const SharedMap<std::string, int> before{{"b", 1}, {"a", 2}};
    SharedMap<std::string, int> after = before;
    // b keeps its first place with the new value 3, c goes to the end and a drops out, leaving b,
    // c. The second erase finds nothing and says so by returning false.
    after.insertOrAssign("b", 3);
    after.insertOrAssign("c", 4);
    EXPECT_TRUE(after.erase("a"));
    EXPECT_FALSE(after.erase("a"));

    EXPECT_EQ(keysOf(before), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(before.at("b"), 1);
    EXPECT_EQ(keysOf(after), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(after.at("b"), 3);
    EXPECT_THROW(after.at("a"), std::out_of_range);
    EXPECT_EQ(after, (SharedMap<std::string, int>{{"c", 4}, {"b", 3}}));
    EXPECT_NE(after, (SharedMap<std::string, int>{{"c", 4}, {"b", 1}}));
    EXPECT_NE(after, (SharedMap<std::string, int>{{"c", 4}, {"d", 3}}));
}

TEST(SharedMapTest, AnEntryLeftAloneIsTheSameValueInBothCopies) {
    const SharedMap<std::string, int> before{{"a", 1}, {"b", 2}};
    SharedMap<std::string, int> after = before;
    after.insertOrAssign("b", 5);
    EXPECT_EQ(*after.shared("a"), *before.shared("a"));
    EXPECT_NE(*after.shared("b"), *before.shared("b"));
}

TEST(SharedMapTest, TellsTheEntriesChangedOrAddedSinceAnEarlierCopy) {
    using Map = SharedMap<std::string, int>;
    using Changes = std::vector<std::pair<std::size_t, std::string>>;
    const Map before{{"a", 1}, {"b", 2}, {"c", 3}};
    Map after = before;
    // An empty list means nothing changed; it is not the same answer as nullopt below.
    EXPECT_EQ(after.changedSince(before), Changes{});
    after.insertOrAssign("b", 2);  // an equal value is still a new one
    after.insertOrAssign("d", 4);
    EXPECT_EQ(after.changedSince(before), (Changes{{1, "b"}, {3, "d"}}));

    // Changes are given as positions, which only make sense while the earlier entries keep their
    // places. After an erase or in another order there is no such list, so the answer is nullopt.
    Map gone = before;
    gone.erase("a");
    EXPECT_EQ(gone.changedSince(before), std::nullopt);
    EXPECT_EQ((Map{{"b", 2}, {"a", 1}, {"c", 3}}).changedSince(before), std::nullopt);
}

TEST(SharedCollectionsTest, ReadAndWriteAsTheListsAndMapsTheyStandFor) {
    const Json json = platform::json::parse(R"({"lines":["x","y"],"names":{"7":"ann","3":"bob"}})");
    const Holder holder = Holder::fromJson(json);
    EXPECT_EQ(holder.lines.toVector(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(holder.names.at(3), "bob");
    // Comparing dumps also checks the order: 7 stays before 3, and the integer keys become member
    // names again.
    EXPECT_EQ(holder.toJson().dump(), json.dump());
    EXPECT_EQ(Holder::fromJson(holder.toJson()), holder);
}

}  // namespace
}  // namespace tandrell::core::models
