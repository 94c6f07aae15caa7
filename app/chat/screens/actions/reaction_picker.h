#pragma once

#include "core/models/get_chat_messages_item.h"
#include "platform/ui/anchored_menu.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <chrono>
#include <cstdint>

class QVariantAnimation;

namespace tandrell::chat::screens {

// The six quick reactions, in their order.
const QStringList& quickReactions();

// The popup's box against the window: distances to its left, top, right and bottom edges.
struct ReactionPickerBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const ReactionPickerBox&) const = default;
};

// For a point (x, y) of a window of size W by H: left = x - 140 kept between 8 and max(8, W - 288),
// top = y + 4, right = W - left - 280 and bottom = H - y - 1, neither below 0.
ReactionPickerBox reactionPickerBox(QPoint point, QSize window);

// Emojis of the message the signed-in client reacted with.
QStringList ownReactions(const core::models::GetChatMessagesItem& message, std::int64_t clientId);

// One emoji of the picker: a tinted circle while selected, grown while hovered.
class QuickReactionButton : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kAnimation{130};
    static constexpr int kEmojiSize = 22;
    static constexpr int kPadding = 6;
    static constexpr double kHoverScale = 1.25;

    QuickReactionButton(QString emoji, bool selected, QColor tint, QWidget* parent = nullptr);

    const QString& emoji() const { return emoji_; }
    bool selected() const { return selected_; }
    double scale() const { return scale_; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(const QString& emoji);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void animateTo(double scale);

    QString emoji_;
    bool selected_;
    QColor tint_;
    double scale_ = 1.0;
    QVariantAnimation* animation_;
};

// The row of quick reactions the popup holds, 264 px wide.
class ReactionPickerRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 264;

    ReactionPickerRow(const QStringList& selected, QColor tint, QWidget* parent = nullptr);
    QList<QuickReactionButton*> buttons() const { return buttons_; }

Q_SIGNALS:
    void chosen(const QString& emoji);

private:
    QList<QuickReactionButton*> buttons_;
};

// Opens the popup for a global point; the menu closes with the chosen emoji (empty when dismissed) before
// its `finished` is heard.
platform::ui::AnchoredMenu* showReactionPicker(QWidget* context, QPoint globalPoint,
                                               const QStringList& selected, QColor tint,
                                               platform::ui::MenuLook look);

}  // namespace tandrell::chat::screens
