/*
 * Pins down the markup rules with tables of texts and expected results, then checks the formatted
 * text built on them. The span cases run as one parameterised test with a named instance per row;
 * the segment cases share a single test and loop over their rows. Expected offsets in the span
 * table count in the source text, markers included, while those in the formatted text tests count
 * in the shown text, markers removed.
 */
#include "chat/screens/formatting/message_markup.h"
#include "chat/screens/formatting/formatted_text.h"

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

using K = InlineKind;

// One row of the span table. The name serves twice, as the failure message and, once cleaned up,
// as the instance's name.
struct SpanCase {
    const char* name;
    QString text;
    std::vector<InlineMatch> expected;
};

class InlineSpans : public ::testing::TestWithParam<SpanCase> {};

TEST_P(InlineSpans, AreTheEarliestNonOverlappingMatches) {
    EXPECT_EQ(inlineMatches(GetParam().text), GetParam().expected) << GetParam().name;
}

// In "**a**" the marker at 0 is followed by another marker, which cannot begin a body, and the one
// at 1 has no boundary character before it, so nothing matches. In "`a_b_c`" the underscores
// follow letters, so no italic candidate arises at all.
INSTANTIATE_TEST_SUITE_P(
    Markup, InlineSpans,
    ::testing::Values(
        // The space after the first match is its trailing boundary, so it cannot open the second one.
        SpanCase{"two bold words, one space", "*a* *b*", {{0, 3, K::bold, "a"}}},
        SpanCase{"two bold words, two spaces", "*a*  *b*", {{0, 3, K::bold, "a"}, {5, 8, K::bold, "b"}}},
        SpanCase{"glued to a letter", "x*a*", {}},
        SpanCase{"followed by a full stop", "*bold*.", {{0, 6, K::bold, "bold"}}},
        SpanCase{"double asterisks", "**a**", {}}, SpanCase{"inner white space", "* a*", {}},
        SpanCase{"bold at the very end only", "*a*\n", {{0, 3, K::bold, "a"}}},
        SpanCase{"needs a boundary after", "*a*b", {}},
        SpanCase{"no-break space is white space", QStringLiteral("\u00A0*a*\u00A0"), {{1, 4, K::bold, "a"}}},
        SpanCase{"italic and strike", "_i_ ~s~", {{0, 3, K::italic, "i"}, {4, 7, K::strike, "s"}}},
        SpanCase{"link keeps its full stop", "see https://a.io/x.", {{4, 19, K::link, "https://a.io/x."}}},
        SpanCase{"link in parentheses", "(http://a.io)", {{1, 12, K::link, "http://a.io"}}},
        SpanCase{"scheme in capitals", "HTTPS://A.IO", {{0, 12, K::link, "HTTPS://A.IO"}}},
        SpanCase{"underscores inside code stay code", "`a_b_c`", {{0, 7, K::code, "a_b_c"}}},
        SpanCase{"a link inside bold is not a link", "*https://a.io*", {{0, 14, K::bold, "https://a.io"}}},
        SpanCase{"code cannot cross a line break", "`a\nb`", {}},
        SpanCase{"unmatched markers stay", "a * b _ c ~ d ` e", {}}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores here, so "glued to a letter"
        // becomes "glued_to_a_letter". Names that differ only in punctuation would collide, and
        // instance names must be unique.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(Segments, SplitAtFencedBlocks) {
    struct Case {
        QString text;
        std::vector<Segment> expected;
    };
    // In the "py" row the line break after the language belongs to the fence, which leaves
    // "\nx\n\n" as the body; dropping one final break gives "\nx\n".
    const Case cases[] = {
        {"", {}},
        {"plain", {TextSegment{"plain"}}},
        {"```js\nx\n```", {CodeBlockSegment{"js", "x"}}},
        // A hyphen is no word character: no block.
        {"```my-lang\nx\n```", {TextSegment{"```my-lang\nx\n```"}}},
        {"```\r\ncode\r\n```", {CodeBlockSegment{"", "code"}}},
        {"before \n```SQL\nselect 1\n```\nafter",
         {TextSegment{"before \n"}, CodeBlockSegment{"SQL", "select 1"}, TextSegment{"\nafter"}}},
        // Only one final line break goes; the code's own first line break stays.
        {"```py\n\nx\n\n```", {CodeBlockSegment{"py", "\nx\n"}}},
        // A Unicode word character is not ASCII: no block.
        {QStringLiteral("```\u00E9\nx\n```"), {TextSegment{QStringLiteral("```\u00E9\nx\n```")}}},
    };
    // EXPECT lets the loop go on after a failure, and the streamed text tells which row it was.
    for (const auto& c : cases) EXPECT_EQ(parseSegments(c.text), c.expected) << c.text.toStdString();
}

TEST(Segments, TextKeepsItsStartAndLosesItsEnd) {
    EXPECT_EQ(trimmedEnd(QStringLiteral("\n after \n\u00A0")), QStringLiteral("\n after"));
    EXPECT_TRUE(trimmedEnd(QStringLiteral(" \t\n")).isEmpty());
}

// The closing parenthesis ends the address, so neither it nor the comma after it is included.
TEST(FirstLink, IsTheFirstWebAddress) {
    EXPECT_EQ(firstLink("see (https://a.io/x), then http://b.io"), QStringLiteral("https://a.io/x"));
    EXPECT_TRUE(firstLink("mailto:me@a.io ftp://a.io").isEmpty());
}

// In the second text the code loses its backticks and "\n\n  " becomes one space, but the
// asterisks of *go* stay: the preview does not strip emphasis.
TEST(Preview, IsOneLineWithoutMarkers) {
    EXPECT_EQ(previewText("```js\n  let x = 1;\n```"), QStringLiteral("let x = 1;"));
    EXPECT_EQ(previewText("use `npm i`\n\n  then *go*"), QStringLiteral("use npm i then *go*"));
}

TEST(FormattedSpans, ShowTheTextWithoutMarkersAsRanges) {
    QFont font;
    const auto styles = messageSpanStyles(font, Qt::black, 16, false);
    const auto out = formatSpans("a *b* `c` http://x.io", styles);
    EXPECT_EQ(out.text, QStringLiteral("a b c http://x.io"));
    // ASSERT rather than EXPECT, since the next lines index the first element.
    ASSERT_EQ(out.links.size(), 1u);
    // In the source the link starts at 10; the two asterisks and two backticks before it are not
    // shown, which leaves 6. The code character is likewise at 4, and its run is given as start
    // and exclusive end.
    EXPECT_EQ(out.links[0].start, 6);
    EXPECT_EQ(out.links[0].target, QStringLiteral("http://x.io"));
    ASSERT_EQ(out.codeRuns.size(), 1u);
    EXPECT_EQ(out.codeRuns[0], std::make_pair(4, 5));
    // Every shown character has exactly one range.
    int covered = 0;
    for (const auto& range : out.formats) covered += range.length;
    EXPECT_EQ(covered, out.text.size());
    // The shown "b" stands at 2, so the range starting there has to be the bold one.
    const auto bold =
        std::find_if(out.formats.begin(), out.formats.end(), [](const auto& r) { return r.start == 2; });
    ASSERT_NE(bold, out.formats.end());
    EXPECT_EQ(bold->format.fontWeight(), QFont::DemiBold);
}

// The link ends the text, so the last range is the link's: it keeps its underline although no
// entry in links makes it react.
TEST(FormattedSpans, InPreviewsLinksDoNotReactAndTakeTheTextColour) {
    const auto styles = previewSpanStyles(QFont(), Qt::darkGreen);
    const auto out = formatSpans("go http://x.io", styles);
    EXPECT_TRUE(out.links.empty());
    EXPECT_EQ(out.formats.back().format.foreground().color(), QColor(Qt::darkGreen));
    EXPECT_TRUE(out.formats.back().format.fontUnderline());
}

}  // namespace
}  // namespace tandrell::chat::screens
