#include "chat/screens/formatting/code_highlighter.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace tandrell::chat::screens {
namespace {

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

TEST(CodeHighlighter, ColoursKnownLanguagesByNameOrAlias) {
    CodeHighlighter highlighter;
    ASSERT_TRUE(highlighter.available())
        << "the highlighting library is missing: " << CodeHighlighter::defaultScriptPath().toStdString();
    for (const QString& language : {QStringLiteral("js"), QStringLiteral("JavaScript")}) {
        const auto nodes = highlighter.highlight(language, QStringLiteral("let a = \"<b>&\"; // c"));
        ASSERT_TRUE(nodes) << language.toStdString();
        // The text survives whole, entities decoded.
        EXPECT_EQ(flatten(*nodes), QStringLiteral("let a = \"<b>&\"; // c"));
        ASSERT_NE(findClass(*nodes, QStringLiteral("keyword")), nullptr);
        ASSERT_NE(findClass(*nodes, QStringLiteral("string")), nullptr);
    }
}

TEST(CodeHighlighter, LeavesUnknownEmptyAndLargeCodePlain) {
    CodeHighlighter highlighter;
    EXPECT_FALSE(highlighter.highlight(QStringLiteral("nosuchlanguage"), QStringLiteral("x")));
    EXPECT_FALSE(highlighter.highlight(QString(), QStringLiteral("let x")));
    const QString large(kHighlightMaximumBytes + 1, u'a');
    EXPECT_FALSE(highlighter.highlight(QStringLiteral("js"), large));
    EXPECT_TRUE(highlighter.highlight(QStringLiteral("js"), QString(kHighlightMaximumBytes, u'a')));
}

TEST(CodeHighlighter, CutsARunThatDoesNotEnd) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hang.js"));
    std::ofstream(path.toStdString()) << "var hljs = { getLanguage: function() { return true; },"
                                         " highlight: function() { for (;;) {} } };";
    CodeHighlighter highlighter(path, std::chrono::milliseconds(20));
    EXPECT_FALSE(highlighter.highlight(QStringLiteral("js"), QStringLiteral("x")));
    // The engine stays usable after the cut.
    EXPECT_FALSE(highlighter.highlight(QStringLiteral("js"), QStringLiteral("y")));
}

TEST(CodeHighlighter, MissingLibraryMeansPlainText) {
    CodeHighlighter highlighter(QStringLiteral("/nonexistent/highlight.js"));
    EXPECT_FALSE(highlighter.available());
    EXPECT_FALSE(highlighter.highlight(QStringLiteral("js"), QStringLiteral("let x")));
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
