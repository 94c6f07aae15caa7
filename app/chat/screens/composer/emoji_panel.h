#pragma once

#include "chat/screens/composer/emoji_recents.h"
#include "chat/screens/composer/emoji_table.h"

#include <QtWidgets/QWidget>

#include <optional>

class QButtonGroup;
class QLabel;
class QScrollArea;
class QToolButton;

namespace tandrell::chat::screens {

class EmojiGrid;

// The emoji panel under the composer: a grid of 10 columns of 28 px emoji over a category bar 46 px high
// (recently used first, the table's categories, then a backspace tab). A click inserts the emoji; a right
// click on one with skin tones offers its tones. There is no search.
class EmojiPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 300;
    static constexpr int kColumns = 10;
    static constexpr int kEmojiSize = 28;
    static constexpr int kTabBarHeight = 46;

    explicit EmojiPanel(EmojiRecents recents = EmojiRecents(), QWidget* parent = nullptr);

    // -1 is the recently used tab; otherwise an index into emojiCategories().
    void showCategory(int index);
    int currentCategory() const { return current_; }
    QStringList shownEmoji() const;
    const EmojiRecents& recents() const { return recents_; }
    // What a click on the cell of `emoji` does (tests and the grid).
    void pick(const QString& emoji);
    QToolButton* backspaceButton() const { return backspace_; }
    QLabel* emptyLabel() const { return empty_; }

    QSize sizeHint() const override { return {kColumns * kEmojiSize + 40, kHeight}; }

Q_SIGNALS:
    void emojiPicked(const QString& emoji);
    void backspacePressed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildTabs();
    void applyColors();
    void offerTones(const EmojiEntry& entry, QPoint globalPosition);

    EmojiRecents recents_;
    int current_ = -1;
    EmojiGrid* grid_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* empty_ = nullptr;
    QButtonGroup* tabs_ = nullptr;
    QToolButton* backspace_ = nullptr;
    bool applying_ = false;
};

// Removes the grapheme before the caret (or the selection) of a text: the panel's backspace.
struct GraphemeEdit {
    QString text;
    int cursor;
};
GraphemeEdit removeGraphemeBefore(const QString& text, int selectionStart, int selectionEnd);

}  // namespace tandrell::chat::screens
