/*
 * Feeds JSON values and JSON text to TranslationTables::decode and compares the tables that come
 * out. Failures have two levels: a payload whose root is unusable throws LocaleTablesError, while
 * one unusable locale entry is left out and the other locales are kept. The way back through
 * toJson and parseText is checked with a large table. The fixture collects the logger's lines, so
 * a warning can be checked along with the tables.
 */
#include "shell/i18n/translation_table.h"

#include "testing/support/small_stack.h"

#include <gtest/gtest.h>

namespace tandrell::shell {
namespace {

using Json = core::models::Json;

class TranslationTablesTest : public ::testing::Test {
protected:
    std::vector<std::string> lines;
    // The callback writes into lines, which is declared first and therefore outlives the logger.
    core::LoggerRepository logger{[this](std::string_view line) {
        lines.emplace_back(line);
    }};

    // Matches a part of a line, so a test can name the fixed start of a message and leave the
    // parser's own detail open.
    bool logged(const std::string& text) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

TEST_F(TranslationTablesTest, KeepsScalarsAsTextAndDropsListsObjectsAndNull) {
    // Seven entries go in and four come out. The number 3 becomes the text "3" and true becomes
    // "true", while the list, the object and the null leave no key behind, not even an empty text.
    const Json payload =
        Json::parse(R"({"de": {"a": "Text", "n": 3, "f": 1.5, "b": true, "l": [1], "o": {}, "z": null}})");
    const LocaleTables tables = TranslationTables::decode(payload, logger);
    EXPECT_EQ(tables.at("de"), (TranslationTable{{"a", "Text"}, {"n", "3"}, {"f", "1.5"}, {"b", "true"}}));
}

TEST_F(TranslationTablesTest, ATableGivenAsJsonTextDecodesLikeTheObject) {
    // Each value takes a different path: the first is text holding an object and is parsed despite
    // the spaces around it, the second is text but not JSON, the third is not text, and the last
    // parses but gives a list.
    const Json payload = {{"de", R"(  {"a": "x"} )"}, {"fr", "plain text"}, {"es", 5}, {"it", "[1, 2]"}};
    const LocaleTables tables = TranslationTables::decode(payload, logger);
    EXPECT_EQ(tables.at("de"), (TranslationTable{{"a", "x"}}));
    EXPECT_EQ(tables.count("fr"), 0u);
    EXPECT_EQ(tables.count("es"), 0u);
    EXPECT_EQ(tables.count("it"), 0u) << "a list is no table";
}

TEST_F(TranslationTablesTest, AnUndecodableNestedTableIsLeftOutWithAWarning) {
    const Json payload = {{"de", "{broken"}, {"fr", Json{{"a", "b"}}}};
    const LocaleTables tables = TranslationTables::decode(payload, logger);
    EXPECT_EQ(tables.size(), 1u);
    EXPECT_TRUE(logged("Could not decode nested locale JSON string: "));
}

TEST_F(TranslationTablesTest, TextNestedBeyondTheLimitIsNoTableEvenOnASmallStack) {
    // The text has 100,000 levels against a limit of 128. A reader that used stack for each level
    // would crash here instead of throwing, so the limit has to act while the text is being read.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    tandrell::testkit::runOnSmallStack([&] {
        try {
            TranslationTables::decode(Json(deep), logger);
            ADD_FAILURE() << "decoded";
        } catch (const LocaleTablesError& error) {
            EXPECT_STREQ(error.what(), "JSON nested deeper than 128 levels");
        }
        // The same text under one locale costs only that locale: de is dropped with a warning and
        // fr remains, hence size 1.
        const LocaleTables tables =
            TranslationTables::decode(Json{{"de", deep}, {"fr", {{"a", "b"}}}}, logger);
        EXPECT_EQ(tables.size(), 1u);
        EXPECT_TRUE(logged("Could not decode nested locale JSON string: JSON nested deeper than 128 levels"));
    });
}

TEST_F(TranslationTablesTest, TheCacheFormOfLargeTablesKeepsEveryKeyInOrder) {
    LocaleTables tables;
    // The keys sort as text, so key10 comes before key2, but key0 is still the first, as the check
    // on begin() expects.
    for (int i = 0; i < 50'000; ++i) {
        tables["de"][QStringLiteral("key%1").arg(i)] = QString::number(i);
    }
    tables["fr"][QStringLiteral("a")] = QStringLiteral("b");
    const Json written = TranslationTables::toJson(tables);
    EXPECT_EQ(written.begin().key(), "de");
    EXPECT_EQ(written.at("de").size(), 50'000u);
    EXPECT_EQ(written.at("de").begin().key(), "key0");
    // The full round trip, from tables to JSON to text and back, must give equal tables, as the
    // cache file depends on it.
    EXPECT_EQ(TranslationTables::decode(TranslationTables::parseText(QString::fromStdString(written.dump())),
                                        logger),
              tables);
}

TEST_F(TranslationTablesTest, PayloadTextIsTrimmedAndLosesItsByteOrderMark) {
    // The mark stands before the spaces and does not count as white space, so trimming alone would
    // leave it and the spaces behind it in place.
    const QString text = QString(QChar(0xFEFF)) + QStringLiteral("  {\"de\": {\"a\": \"b\"}}  ");
    const LocaleTables tables = TranslationTables::decode(Json(text.toStdString()), logger);
    EXPECT_EQ(tables.at("de").at("a"), "b");
}

TEST_F(TranslationTablesTest, RefusesPayloadsThatAreNoObject) {
    // A root given as text is parsed first and then judged like a value: "[1]" gets the same
    // message as a real array, while text of nothing but spaces has a message of its own.
    const std::pair<Json, const char*> cases[] = {
        {Json::array(), "Invalid locales payload root: array"},
        {Json(3), "Invalid locales payload root: number"},
        {Json("  "), "Empty JSON payload"},
        {Json("[1]"), "Invalid locales payload root: array"},
    };
    for (const auto& [payload, message] : cases) {
        try {
            TranslationTables::decode(payload, logger);
            ADD_FAILURE() << "accepted " << payload.dump();
        } catch (const LocaleTablesError& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

}  // namespace
}  // namespace tandrell::shell
