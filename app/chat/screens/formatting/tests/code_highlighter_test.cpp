#include "chat/screens/formatting/code_highlighter.h"
#include "chat/screens/formatting/highlight_worker.h"

#include "testing/support/wait_for.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace tandrell::chat::screens {
namespace {

using namespace std::chrono_literals;

// Normal runs get a limit no busy machine reaches; the worst block overruns the short one by far.
constexpr auto kGenerousLimit = 20s;
constexpr auto kShortLimit = 300ms;
constexpr auto kShortIdle = 50ms;
// The answer for a block known to stay plain (a bare `Nodes{}` would compare as "not known yet").
const std::optional<CodeHighlighter::Nodes> kKnownPlain{CodeHighlighter::Nodes{}};

QString flatten(const std::vector<HighlightNode>& nodes) {
    QString out;
    for (const auto& node : nodes) out += node.children.empty() ? node.text : flatten(node.children);
    return out;
}

const HighlightNode* findClass(const std::vector<HighlightNode>& nodes, const QString& name) {
    for (const auto& node : nodes) {
        if (node.className == name)
            return &node;
        if (const auto* inner = findClass(node.children, name))
            return inner;
    }
    return nullptr;
}

// Asks until the outcome is known, waiting on the highlighter's own signal in between.
CodeHighlighter::Nodes outcome(CodeHighlighter& highlighter, const QString& language, const QString& code) {
    std::optional<CodeHighlighter::Nodes> known;
    EXPECT_TRUE(tandrell::testkit::waitUntil(
        [&] { return (known = highlighter.highlight(language, code)).has_value(); }));
    return known.value_or(std::nullopt);
}

// A bad block: letters only, which the C++ grammar's patterns take seconds over (four times as long for
// twice the letters; far beyond a limit of a few hundred milliseconds on any machine), and which the engine's
// interrupt cannot cut.
QString worstCode() {
    return QString(12 * 1024, u'a');
}

TEST(CodeHighlighter, ColoursKnownLanguagesByNameOrAliasOffTheUiThread) {
    CodeHighlighter highlighter(CodeHighlighter::defaultScriptPath(), kGenerousLimit);
    const QString code = QStringLiteral("let a = \"<b>&\"; // c");
    EXPECT_FALSE(highlighter.highlight(QStringLiteral("js"), code)) << "never known before it ran";
    QSignalSpy finished(&highlighter, &CodeHighlighter::finished);
    for (const QString& language : {QStringLiteral("js"), QStringLiteral("JavaScript")}) {
        const auto nodes = outcome(highlighter, language, code);
        ASSERT_TRUE(nodes) << language.toStdString() << ": the highlighting library is missing? "
                           << CodeHighlighter::defaultScriptPath().toStdString();
        // The text survives whole, entities decoded.
        EXPECT_EQ(flatten(*nodes), code);
        ASSERT_NE(findClass(*nodes, QStringLiteral("keyword")), nullptr);
        ASSERT_NE(findClass(*nodes, QStringLiteral("string")), nullptr);
    }
    EXPECT_EQ(finished.count(), 2) << "one run per language and code, then kept";
    EXPECT_TRUE(highlighter.highlight(QStringLiteral("js"), code).has_value());
}

TEST(CodeHighlighter, LeavesUnknownEmptyAndLargeCodePlain) {
    CodeHighlighter highlighter(CodeHighlighter::defaultScriptPath(), kGenerousLimit);
    // Known at once, without a run.
    EXPECT_EQ(highlighter.highlight(QString(), QStringLiteral("let x")), kKnownPlain);
    const QString large(kHighlightMaximumBytes + 1, u'a');
    EXPECT_EQ(highlighter.highlight(QStringLiteral("js"), large), kKnownPlain);
    EXPECT_FALSE(highlighter.busy());
    EXPECT_FALSE(outcome(highlighter, QStringLiteral("nosuchlanguage"), QStringLiteral("x")));
    EXPECT_TRUE(outcome(highlighter, QStringLiteral("js"), QString(kHighlightMaximumBytes, u'b')));
}

// The run past its limit is left to end alone: the block is plain for good, the next block gets a fresh
// engine at once, and ending the highlighter does not wait for the abandoned run.
TEST(CodeHighlighter, AbandonsARunPastItsLimitAndNeverWaitsForIt) {
    auto highlighter =
        std::make_unique<CodeHighlighter>(CodeHighlighter::defaultScriptPath(), kGenerousLimit);
    // Loaded and warmed up first, so the limit below counts the run alone.
    ASSERT_TRUE(outcome(*highlighter, QStringLiteral("js"), QStringLiteral("let warm = 1;")));
    const std::uint64_t running = HighlightWorker::latest();  // the worker that takes the bad block
    highlighter->setTimeLimit(kShortLimit);
    EXPECT_FALSE(outcome(*highlighter, QStringLiteral("cpp"), worstCode())) << "abandoned: plain";
    EXPECT_EQ(highlighter->abandonedRunning(), 1);
    highlighter->setTimeLimit(kGenerousLimit);
    EXPECT_TRUE(outcome(*highlighter, QStringLiteral("js"), QStringLiteral("let after = 2;")))
        << "a fresh engine colours the next block while the abandoned run goes on";
    EXPECT_EQ(highlighter->highlight(QStringLiteral("cpp"), worstCode()), kKnownPlain) << "not tried again";
    highlighter.reset();
    EXPECT_TRUE(HighlightWorker::alive(running)) << "the abandoned run was not waited for";
}

TEST(CodeHighlighter, AtTheAbandonedLimitNewBlocksWaitPlain) {
    CodeHighlighter highlighter(CodeHighlighter::defaultScriptPath(), kGenerousLimit);
    ASSERT_TRUE(outcome(highlighter, QStringLiteral("js"), QStringLiteral("let warm = 3;")));
    highlighter.setTimeLimit(kShortLimit);
    for (int i = 0; i < kHighlightAbandonedLimit; ++i)
        EXPECT_FALSE(outcome(highlighter, QStringLiteral("cpp"), worstCode() + QString(i + 1, u'\n')));
    EXPECT_EQ(highlighter.abandonedRunning(), kHighlightAbandonedLimit);
    EXPECT_FALSE(highlighter.highlight(QStringLiteral("js"), QStringLiteral("let waits = 4;")));
    EXPECT_TRUE(highlighter.busy()) << "queued until an abandoned run ends; no third engine";
}

// An engine left without runs goes with its thread; what it coloured stays known without a run, and the
// next block gets a fresh engine that colours it.
TEST(CodeHighlighter, LetsAnIdleEngineGoAndColoursTheNextBlockWithAFreshOne) {
    CodeHighlighter highlighter(CodeHighlighter::defaultScriptPath(), kGenerousLimit);
    highlighter.setIdleLimit(kShortIdle);
    const QString first = QStringLiteral("let first = 1;");
    ASSERT_TRUE(outcome(highlighter, QStringLiteral("js"), first));
    const std::uint64_t idle = HighlightWorker::latest();
    EXPECT_TRUE(tandrell::testkit::waitUntil([&] { return !HighlightWorker::alive(idle); }))
        << "the idle engine's thread ended";
    QSignalSpy finished(&highlighter, &CodeHighlighter::finished);
    EXPECT_TRUE(highlighter.highlight(QStringLiteral("js"), first).has_value()) << "known without a run";
    EXPECT_TRUE(outcome(highlighter, QStringLiteral("js"), QStringLiteral("let next = 2;")));
    EXPECT_EQ(finished.count(), 1) << "one run, for the new block";
    EXPECT_GT(HighlightWorker::latest(), idle) << "by a fresh engine";
}

TEST(CodeHighlighter, MissingLibraryMeansPlainText) {
    CodeHighlighter highlighter(QStringLiteral("/nonexistent/highlight.js"));
    EXPECT_FALSE(outcome(highlighter, QStringLiteral("js"), QStringLiteral("let x")));
    EXPECT_EQ(highlighter.highlight(QStringLiteral("js"), QStringLiteral("let y")), kKnownPlain)
        << "known at once from then on";
}

TEST(HighlightMarkup, ReadsNestedSpansAndRejectsOtherMarkup) {
    const auto nodes = parseHighlightMarkup(QStringLiteral(
        "a<span class=\"hljs-string\">&quot;x<span class=\"hljs-subst\">&lt;y&gt;</span></span>&amp;"));
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->size(), 3u);
    EXPECT_EQ((*nodes)[1].className, QStringLiteral("string"));
    EXPECT_EQ(flatten(*nodes), QStringLiteral("a\"x<y>&"));
    EXPECT_FALSE(parseHighlightMarkup(QStringLiteral("<b>x</b>")));
    EXPECT_FALSE(parseHighlightMarkup(QStringLiteral("<span class=\"hljs-x\">open")));
}

TEST(ColourCode, UsesTheThemeMapAndInheritsFromParents) {
    const std::vector<HighlightNode> nodes{
        {QStringLiteral("keyword"), QStringLiteral("let"), {}},
        {QStringLiteral("comment"), QString(), {{QStringLiteral("doctag"), QStringLiteral("@x"), {}}}},
        {QStringLiteral("unknown-class"), QStringLiteral("z"), {}}};
    const auto dark = colourCode(nodes, true, QFont());
    EXPECT_EQ(dark.text, QStringLiteral("let@xz"));
    ASSERT_EQ(dark.formats.size(), 3);
    EXPECT_EQ(dark.formats[0].format.foreground().color(), QColor::fromRgba(0xFFC678DD));
    // The doctag's own colour over the comment's italic.
    EXPECT_EQ(dark.formats[1].format.foreground().color(), QColor::fromRgba(0xFFC678DD));
    EXPECT_TRUE(dark.formats[1].format.fontItalic());
    EXPECT_EQ(dark.formats[2].format.foreground().color(), codeRootText(true));
    const auto light = colourCode(nodes, false, QFont());
    EXPECT_EQ(light.formats[0].format.fontWeight(), 700);
    EXPECT_EQ(light.formats[1].format.foreground().color(), QColor::fromRgba(0xFFDD1144));
}

}  // namespace
}  // namespace tandrell::chat::screens
