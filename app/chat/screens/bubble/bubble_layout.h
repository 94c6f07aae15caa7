#pragma once

#include "chat/engine/chat_state.h"
#include "chat/screens/bubble/message_status_icon.h"
#include "core/util/date_time.h"
#include "platform/ui/link_preview.h"

#include <QtCore/QLocale>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QTextLayout;

namespace tandrell::shell {
struct ColorScheme;
struct AppColorsExtension;
}  // namespace tandrell::shell

namespace tandrell::chat::screens {

// What a fetched link preview shows (the kit's preview record); no card without a title, a description or
// an image of known size.
using LinkPreviewData = platform::ui::LinkPreview;

// What the view keeps per message outside the rows; the layout reads it and never owns it.
struct BubbleViewState {
    bool hovered = false;
    bool jumpHighlighted = false;
    std::optional<LinkPreviewData> linkPreview;  // none: not fetched (or no card)
    std::vector<double> codeScroll;              // sideways offset of each code block, in order
};

// Facts about the theme, the locale and the conversation that are the same for every row of one frame.
struct BubbleEnvironment {
    const shell::ColorScheme* scheme = nullptr;  // required
    const shell::AppColorsExtension* palette =
        nullptr;     // the link card's accent; the primary colour when none
    QFont font;      // the list's font; sizes are set from it
    QLocale locale;  // the interface locale (weekday and AM/PM names)
    Qt::LayoutDirection direction = Qt::LeftToRight;
    double windowWidth = 0;           // the window's logical width
    std::int64_t clientId = 0;        // the signed-in client, 0 when none
    std::uint64_t themeRevision = 0;  // the install of the theme the colours are from
    core::DateTime now;               // for the time text
    Translate translate;              // keys to texts; the key itself when empty
    bool dark() const;
};

// Where the pointer is over a row, and which element is there.
enum class BubbleElement {
    none,
    bubble,       // the bubble outside any element below
    quote,        // the reply quote: jump to the quoted message
    link,         // a link in the text: `link` holds the address
    linkCard,     // the link preview card: `link` holds the address
    attachment,   // a tile: `index` is the attachment's index
    reaction,     // a pill: `emoji`
    codeBlock,    // a code block: `index` is the block's index (sideways scroll)
    replyButton,  // the hover bar
    reactButton,
    moreButton,
};

struct BubbleHit {
    BubbleElement element = BubbleElement::none;
    int index = -1;
    QString emoji;
    QUrl link;
};

// One laid-out text: its box in row coordinates and the prepared text.
struct BubbleText {
    QRectF rect;
    std::shared_ptr<const QTextLayout> text;
    std::vector<std::pair<QRectF, QUrl>> links;  // in content coordinates
    std::vector<QRectF> codeBoxes;               // inline code backgrounds
    QColor codeBackground;
};

// A fenced code block: the frame, the optional header strip and the unwrapped code, wider than the frame
// when it scrolls sideways.
struct BubbleCodeBlock {
    QRectF frame;
    QRectF header;  // empty without a language
    QString language;
    QRectF viewport;  // where the code shows, inside the frame
    double contentWidth = 0;
    double scroll = 0;  // clamped to 0 .. contentWidth - viewport width
    std::shared_ptr<const QTextLayout> code;
    QColor background, border, headerFill, headerText;
};

// A content item: text or a code block, top to bottom.
struct BubbleContentItem {
    std::optional<BubbleText> text;
    std::optional<BubbleCodeBlock> code;
};

struct BubbleTile {
    QRectF rect;
    int index = 0;
    QString type;  // the attachment's type
    QString name;
    QUrl imageUrl;  // picture or thumbnail, empty for none
    QString iconPath;
};

struct BubblePill {
    QRectF rect;
    QString emoji;
    QString countText;
    bool mine = false;
    QString tooltip;
};

struct BubbleLinkCard {
    QRectF rect;
    QRectF accentBar, image;
    std::optional<BubbleText> title, description;
    LinkPreviewData data;
};

// The whole row as values. `width` and `height` are the row's (the height snaps to whole pixels). The
// element rects are in content coordinates, already mirrored for right-to-left; a point of the row is
// `origin + scale * content point` (the scale is below 1 only when the row does not fit).
struct BubbleLayout {
    double width = 0;
    double height = 0;
    double scale = 1.0;
    QPointF origin;
    QPointF toContent(QPointF rowPoint) const { return (rowPoint - origin) / scale; }
    bool own = false;
    bool rightToLeft = false;
    QColor bubbleColor, tailColor, textColor, metaColor, borderColor;  // border invalid: none
    QColor primary, linkAccent;
    double borderWidth = 0;
    QRectF bubble;
    QRectF tail;
    bool tailOnRight = false;  // in painted (mirrored) coordinates
    QRectF actionSlot;         // the hover bar; empty while not hovered
    QRectF actionBar;          // where the bar shows when open, also while hidden (it fades out there)
    QRectF replyButton, reactButton, moreButton;
    std::optional<BubbleText> sender, forwarded;
    QRectF forwardIcon;
    QRectF quote;
    QRectF quoteIcon;
    QString quoteIconPath;
    QColor quoteAccent, quoteFill;
    std::optional<BubbleText> quoteName, quoteText;
    std::vector<BubbleContentItem> content;
    bool codePending = false;  // a code block shows plain while its colours are on their way
    std::vector<std::pair<QString, QString>> pendingCode;  // those blocks: language (lower-cased) and code
    std::vector<BubbleTile> tiles;
    std::optional<BubbleLinkCard> linkCard;
    std::optional<BubbleText> edited, time;
    QRectF status;
    std::optional<MessageStatusKind> statusKind;
    std::vector<BubblePill> pills;
};

// Whether the signed-in client (never client 0) is among an emoji's reactors.
bool reactedByClient(const core::models::MessageReactionData& reaction, std::int64_t clientId);

// The icon of a message kind ("text", "image", "video", "audio", "document"; any other is an attachment),
// and of a message: a text, else its first attachment's type, else its own type.
QString messageKindIconPath(const QString& kind);
QString messageKindIconPath(const GetChatMessagesItem& message);

// The row of one message of `state` (its thread or the search hit decide the colours), laid out in
// `availableWidth`. The same inputs give the same layout, but for code blocks: they show plain until the
// shared highlighter knows their colours (`codePending`), which it is asked for here.
BubbleLayout layoutBubble(const GetChatMessagesItem& message, const ChatState& state,
                          const BubbleViewState& view, double availableWidth,
                          const BubbleEnvironment& environment);

// Images the painter may draw; a missing image leaves the tile's placeholder. The view loads them and
// repaints the row when one arrives.
using BubbleImageSource = std::function<std::optional<QImage>(const QUrl& url, QSize shownSize)>;

// Paints an attachment tile in its own way; false leaves it to the bubble's painter.
using BubbleTilePainter = std::function<bool(QPainter&, const BubbleLayout&, const BubbleTile&)>;

// How far the hover bar is open: its slot's share of the full width and its opacity, both 0 to 1.
struct BubbleBarMotion {
    double reveal = 0;
    double opacity = 0;
};

// A reaction pill on its way between looks: its scale, and how far it shows as the user's own (0 neutral,
// 1 own) and as hovered. None: the look the layout and the hovered element give.
struct BubblePillMotion {
    QString emoji;
    double scale = 1.0;
    std::optional<double> own;
    std::optional<double> hover;
};

struct BubblePaintContext {
    BubbleImageSource images;
    BubbleTilePainter tiles;
    BubbleHit pressed;                    // the element under a pressed button, drawn pressed
    BubbleHit hovered;                    // the element under the pointer
    std::optional<BubbleBarMotion> bar;   // none: fully open while hovered, else hidden
    std::vector<BubblePillMotion> pills;  // a pill not listed is at rest
    double devicePixelRatio = 1.0;
};

// Paints the row with its top-left at the painter's origin.
void paintBubble(QPainter& painter, const BubbleLayout& layout, const BubblePaintContext& context);

// The element at a point in row coordinates (the same for the functions below).
BubbleHit hitTestBubble(const BubbleLayout& layout, QPointF point);

// Gestures of a row go to these; each is optional. Points are global screen positions.
struct BubbleHooks {
    std::function<void(QPoint)> openContextMenu;  // double click (at the window's centre) and right click
    std::function<void()> reply;
    std::function<void(QPoint)> react;
    std::function<void(QPoint)> moreOptions;
    std::function<void(std::int64_t)> jumpTo;  // the quoted message
    std::function<void(const QUrl&)> openLink;
    std::function<void(int)> openAttachment;
    std::function<void(const QString&)> reactWith;  // a pill's emoji
    std::function<void()> showReactionDetails;      // right click on a pill
};

enum class BubbleGesture { click, doubleClick, secondaryClick };

// Sends a gesture at `point` (row coordinates) to the hook it means; `global` is the same point on the
// screen and `windowCentre` the window's centre on the screen. Returns whether a hook was called.
bool dispatchBubbleGesture(const BubbleLayout& layout, const GetChatMessagesItem& message,
                           BubbleGesture gesture, QPointF point, QPoint global, QPoint windowCentre,
                           const BubbleHooks& hooks);

// The text shown while the pointer rests on an element (a link's target, a pill's reactors), or empty.
QString bubbleToolTip(const BubbleLayout& layout, QPointF point);

}  // namespace tandrell::chat::screens
