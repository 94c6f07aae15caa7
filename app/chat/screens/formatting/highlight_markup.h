#pragma once

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace tandrell::chat::screens {

// One node of the highlighter's tree: a class name (maybe empty) and either a text or children.
struct HighlightNode {
    QString className;
    QString text;
    std::vector<HighlightNode> children;
    bool operator==(const HighlightNode&) const = default;
};

// The library's output (spans with class names, text escaped) as a tree; none when it is not that form.
std::optional<std::vector<HighlightNode>> parseHighlightMarkup(const QString& markup);

}  // namespace tandrell::chat::screens
