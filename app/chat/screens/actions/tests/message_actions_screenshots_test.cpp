/*
 * Renders the chat's message actions off real widgets, saves a picture per scene, and checks both
 * the widgets' state and the painted pixels. Most tests go through shootRows, which builds a page
 * of five fixed messages, lays it out, lets a callback open something over it, saves the picture
 * and hands it to an optional check. The callbacks find their targets through the page's row boxes
 * and bubble layouts, so layout has to run before them. The forward picker and info sheet tests
 * run their own scene loops and show their content in a card instead of over rows.
 */
#include "chat/screens/actions/forward_picker.h"
#include "chat/screens/actions/message_info_sheet.h"
#include "chat/screens/actions/message_menu.h"
#include "chat/screens/actions/reaction_picker.h"
#include "chat/screens/bubble/chat_background.h"
#include "chat/screens/bubble/tests/bubble_fixture.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"
#include "shell/widgets/tests/screenshot_support.h"

#include <gtest/gtest.h>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::chat::screens {
namespace {

using namespace testkit;
using core::models::Json;
using shell::testkit::Scene;

// The two switches are turned on one at a time, so the combination of both is not shot.
const Scene kScenes[] = {Scene{false, false}, Scene{true, false}, Scene{false, true}};

// The count is stored as given and not derived from the list, so callers keep the two in step. A
// reactor without a client id becomes an agent, and such agents share the id 900.
core::models::MessageReactionData reaction(
    int count, std::vector<std::pair<std::optional<std::int64_t>, const char*>> who) {
    core::models::MessageReactionData data;
    data.count = count;
    for (const auto& [client, name] : who) {
        core::models::MessageReactor reactor;
        reactor.clientId = client;
        // A null name leaves the field untouched, because building a string from a null pointer is
        // undefined behaviour.
        if (name)
            reactor.name = name;
        if (!client)
            reactor.agentId = 900;
        data.reactors.push_back(reactor);
    }
    return data;
}

// Tests address these messages by position, which is the number passed to textMessage minus one: 2
// is the own media message, 3 the one with reactions, 4 the failed one. Inserting or reordering
// messages means updating those indices and the hovered sets.
ChatState rowsState() {
    auto other = textMessage(1, "Could you send the invoice again?");
    auto own = textMessage(2, "Sure, here it is.", true);
    own.isDelivered = true;
    auto media = textMessage(3, "", true);
    media.messageType = "media";
    media.media.emplace({testkit::media("document", "invoice-2024-05.pdf")});
    media.caption = "The May invoice";
    auto pills = textMessage(4, "Thanks, that fixed it!");
    // Three separate keys give the three pills that the tooltip test counts. That test also
    // expects this entry, with its two named reactors, to be pill 0.
    pills.reactionsMap.insertOrAssign("\xF0\x9F\x91\x8D",
                                      reaction(2, {{kMe, "Me"}, {std::nullopt, "Dana Agent"}}));
    pills.reactionsMap.insertOrAssign("\xE2\x9D\xA4\xEF\xB8\x8F", reaction(1, {{std::nullopt, "Ann"}}));
    pills.reactionsMap.insertOrAssign("\xF0\x9F\x98\x82", reaction(1, {{std::nullopt, nullptr}}));
    auto failed = textMessage(5, "This one did not go out", true);
    // The numeric id is replaced by a string, and the same string goes into failedMessageIds
    // below. The two must stay equal, or the row is no longer the failed one and its menu loses
    // retry and discard.
    failed.id = Json("1700000000002");
    auto state = stateWith({other, own, media, pills, failed});
    state.failedMessageIds = {"1700000000002"};
    return state;
}

// The rows as the thread paints them; `hovered` rows show their action slot.
class RowsPage : public QWidget {
public:
    RowsPage(ChatState state, std::set<int> hovered, bool dark)
        : state_(std::move(state)), hovered_(std::move(hovered)), dark_(dark) {}
    // Runs parallel to layouts: index i in both belongs to message i. A box spans the page's full
    // width, so its centre is the middle of the page and not of the bubble.
    std::vector<QRectF> rows;  // each row's box, filled on paint
    std::vector<BubbleLayout> layouts;

    // Rebuilds both vectors from the current width and layout direction. It is callable outside
    // painting so that positions can be read before the next paint. Rows start at 12 with a gap of
    // 6: a first row 40 high covers 12 to 52, and the second starts at 58.
    void lay() {
        rows.clear();
        layouts.clear();
        auto env = environment(dark_, width(), layoutDirection() == Qt::RightToLeft);
        env.translate = [](const QString& key) {
            return shell::FallbackTranslations::translate(key);
        };
        double y = 12;
        for (std::size_t i = 0; i < state_.selectedConversationMessages.size(); ++i) {
            BubbleViewState view;
            view.hovered = hovered_.contains(int(i));
            layouts.push_back(
                layoutBubble(state_.selectedConversationMessages[i], state_, view, width(), env));
            rows.emplace_back(0, y, width(), layouts.back().height);
            y += layouts.back().height + 6;
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Laying out again here picks up a width that changed since the last call. It also
        // replaces the layouts, so a reference into them must not be kept across a paint.
        lay();
        QPainter painter(this);
        paintChatBackground(painter, rect(), 0.1, 0, dark_);
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            painter.save();
            // Layouts are relative to their own row, so the painter is moved to the row first;
            // save and restore keep the offsets from adding up.
            painter.translate(rows[i].topLeft());
            paintBubble(painter, layouts[i], BubblePaintContext{});
            painter.restore();
        }
    }

private:
    ChatState state_;
    std::set<int> hovered_;
    bool dark_;
};

platform::ui::MenuLook lookFor(const QWidget* context) {
    const auto& theme = shell::AppColorsContext::themeOrLight(context);
    const auto& colors = shell::AppColorsContext::appColorsOrLight(context);
    platform::ui::MenuLook look;
    // A theme may leave the dialog background unset, which shows as an invalid colour; the panel
    // colour then stands in.
    look.background = colors.dialogBackground.isValid() ? colors.dialogBackground : colors.panel;
    look.text = colors.textPrimary;
    look.icon = colors.mutedIcon();
    look.destructive = theme.colorScheme.error;
    look.divider = colors.border;
    return look;
}

// Builds the menu from the message's facts as seen by kMe. The point is in the context widget's
// coordinates and is turned into a global one only when opening.
platform::ui::AnchoredMenu* openMenuFor(QWidget* context, const GetChatMessagesItem& message,
                                        const ChatState& state, QPoint at) {
    const auto look = lookFor(context);
    QList<platform::ui::MenuEntry> entries;
    for (const auto& item : messageMenuItems(messageMenuFacts(message, kMe, state))) {
        if (item.divider) {
            // Dividers stay in the list as entries of their own, which is why the expected value
            // lists in the tests hold an empty string at that place.
            entries.push_back(platform::ui::MenuEntry::separator());
            continue;
        }
        // The destructive colour is baked into the icon here, besides the flag on the entry.
        // expectMenuRows later looks for that colour in the picture.
        entries.push_back(platform::ui::MenuEntry::row(
            item.value, shell::I18nContextX::t(context, item.labelKey),
            platform::ui::SvgIcon::icon(item.iconPath, item.destructive ? look.destructive : look.icon, 20),
            item.destructive));
    }
    return platform::ui::AnchoredMenu::openAt(context, context->mapToGlobal(at), entries, look);
}

// What a shot shows, read back from the saved picture.
struct Shot {
    QImage picture;
    // Borrowed, like the page and the scene: shootRows deletes the root right after the check
    // returns, so nothing may hold on to these.
    QWidget* root = nullptr;
    RowsPage* page = nullptr;
    const Scene* scene = nullptr;
    // A rect of the page's content, in the picture.
    QRect onPicture(const QRectF& inPage) const {
        // Root coordinates serve directly as picture pixels, which needs a picture saved at one
        // pixel per unit. The result grows outward to whole pixels: a box of width 1 at x 10.5
        // becomes two pixels wide, starting at 10.
        return QRectF(inPage.translated(page->mapTo(root, QPoint(0, 0)))).toAlignedRect();
    }
};

// Shoots `name` for every scene: the rows, then whatever `decorate` opens over them; `check` reads the
// saved picture.
void shootRows(const QString& name, std::set<int> hovered,
               const std::function<void(QWidget* root, RowsPage* page, const ChatState& state)>& decorate,
               const std::function<void(const Shot& shot)>& check = {}) {
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.suffix().toStdString());
        const ChatState state = rowsState();
        RowsPage* page = nullptr;
        auto* root = shell::testkit::sceneRoot(scene, [&](QWidget*) {
            page = new RowsPage(state, hovered, scene.dark);
            return page;
        });
        // Order matters: showing and settling give the page its final size, and lay() then fills
        // the boxes for that size, which decorate reads.
        root->show();
        shell::testkit::settle();
        page->lay();
        decorate(root, page, state);
        // Whatever decorate opened needs its own round of settling before the picture is taken.
        shell::testkit::settle();
        const QString path = shell::testkit::saveScreenshot(
            root, QStringLiteral("chat_actions_") + name + QLatin1Char('_') + scene.suffix());
        const QImage picture(path);
        EXPECT_FALSE(picture.isNull());
        // An unreadable picture has already been reported, so the check is skipped rather than run
        // on an empty image. A failing ASSERT inside either callback leaves only that callback, so
        // the root is still deleted below.
        if (check && !picture.isNull())
            check(Shot{picture, root, page, &scene});
        delete root;
    }
}

// The rows' bubbles in the picture: own on the trailing side, the others' on the leading one.
void expectBubbleSides(const Shot& shot, const ChatState& state) {
    // The state must hold the same messages in the same order as the page, since ownership is
    // looked up by row index. Callers get that by calling rowsState() again.
    for (std::size_t i = 0; i < shot.page->layouts.size(); ++i) {
        const BubbleLayout& layout = shot.page->layouts[i];
        // A point in a layout reaches the page by scaling it, then adding the layout's origin and
        // the row's top left. The size is only scaled.
        const QRectF bubble(
            shot.page->rows[i].topLeft() + layout.origin + layout.scale * layout.bubble.topLeft(),
            layout.scale * layout.bubble.size());
        const bool own = isOwnMessage(state.selectedConversationMessages[i], kMe);
        // Own bubbles sit right and others left, and right-to-left swaps them: own in a
        // right-to-left scene gives true != true, so the centre must not lie in the right half.
        EXPECT_EQ(bubble.center().x() > shot.page->width() / 2.0, own != shot.scene->rightToLeft)
            << "row " << i;
        // Two units below the top edge, the sample lies inside the bubble's fill and not on its
        // edge or the backdrop.
        const QPoint top = shot.onPicture(QRectF(bubble.center().x(), bubble.top() + 2, 1, 1)).topLeft();
        EXPECT_TRUE(shell::testkit::alike(shot.picture.pixelColor(top), layout.bubbleColor)) << "row " << i;
    }
}

// Each row of the menu in the picture starts with its icon at the reading start; a destructive row is drawn
// in the destructive colour.
void expectMenuRows(const Shot& shot, const platform::ui::AnchoredMenu& menu) {
    // Row rects are relative to the card, so the card's place in the root is needed to find them
    // in the picture.
    const QRect card(menu.card()->mapTo(shot.root, QPoint(0, 0)), menu.card()->size());
    const QColor background = menu.look().background;
    const bool rtl = shot.scene->rightToLeft;
    for (int i = 0; i < menu.entries().size(); ++i) {
        const auto& entry = menu.entries()[i];
        SCOPED_TRACE(entry.value.toStdString());
        const QRect row = menu.rowRect(i).translated(card.topLeft());
        const QRect ink = shell::testkit::inkBounds(shot.picture, row, background);
        if (entry.divider) {
            EXPECT_LE(ink.height(), 1) << "a line";
            continue;
        }
        ASSERT_FALSE(ink.isEmpty());
        // Distance from the reading start to the first ink. Both ends are measured with the same
        // kind of edge, so the inclusive right() of QRect cancels out.
        const int fromStart = rtl ? row.right() - ink.right() : ink.left() - row.left();
        // The label starts after the icon's slot: the first ink within the slot's first half is the icon.
        EXPECT_GE(fromStart, menu.look().horizontalPadding - 1);
        // With a padding of 12 and an icon size of 20, the first ink must lie 11 to 21 pixels in.
        // The one pixel of slack below allows for soft edges.
        EXPECT_LT(fromStart, menu.look().horizontalPadding + menu.look().iconSize / 2)
            << "the icon comes first";
        // The icon's box is measured from the ink and not from the slot. The +1 is there because
        // right() is inclusive: ink ending at 99 with size 20 gives 80 to 99.
        const QRect icon =
            rtl ? QRect(ink.right() - menu.look().iconSize + 1, row.top(), menu.look().iconSize, row.height())
                : QRect(ink.left(), row.top(), menu.look().iconSize, row.height());
        int tinted = 0;
        for (int y = icon.top(); y <= icon.bottom(); ++y)
            for (int x = icon.left(); x <= icon.right(); ++x)
                tinted +=
                    shell::testkit::alike(shot.picture.pixelColor(x, y), menu.look().destructive, 30) ? 1 : 0;
        // More than ten matching pixels are asked for, so a few stray blends do not count. The
        // comparison works both ways: an ordinary row must not show the destructive colour either.
        EXPECT_EQ(tinted > 10, entry.destructive);
    }
}

// Rows 0 and 1 are hovered because one is from the other side and one is own, which covers both
// placements of the bar.
TEST(MessageActionsScreenshots, HoverBarOnBothSides) {
    shootRows(
        QStringLiteral("hover_bar"), {0, 1}, [](QWidget*, RowsPage*, const ChatState&) {},
        [](const Shot& shot) {
            const ChatState state = rowsState();
            expectBubbleSides(shot, state);
            // The bar beside the bubble, towards the middle of the thread; only on the hovered rows.
            for (std::size_t i = 0; i < shot.page->layouts.size(); ++i) {
                const BubbleLayout& layout = shot.page->layouts[i];
                SCOPED_TRACE(testing::Message() << "row " << i);
                if (i > 1) {
                    EXPECT_TRUE(layout.actionSlot.isEmpty());
                    continue;
                }
                ASSERT_FALSE(layout.actionSlot.isEmpty());
                // Both centres are in the same unscaled layout coordinates, so they can be
                // compared without converting to the page.
                const bool barOnTheRight = layout.actionBar.center().x() > layout.bubble.center().x();
                const bool own = isOwnMessage(state.selectedConversationMessages[i], kMe);
                // The bar lies opposite to the bubble's side. An own bubble in a left-to-right
                // scene is on the right, so true == false expects the bar on its left.
                EXPECT_EQ(barOnTheRight, own == shot.scene->rightToLeft);
                // Its three buttons are painted there: the picture differs from the backdrop beside the row.
                const QRectF bar(
                    shot.page->rows[i].topLeft() + layout.origin + layout.scale * layout.actionBar.topLeft(),
                    layout.scale * layout.actionBar.size());
                const QRect onPicture = shot.onPicture(bar);
                // Three units above the row falls in the gap of 6 between rows, or in the top
                // margin of 12 for row 0, so the sample is bare backdrop.
                const QColor beside = shot.picture.pixelColor(
                    shot.onPicture(QRectF(bar.center().x(), shot.page->rows[i].top() - 3, 1, 1)).topLeft());
                const QRect ink = shell::testkit::inkBounds(shot.picture, onPicture, beside, 24);
                EXPECT_GE(ink.width(), onPicture.width() / 2);
            }
        });
}

TEST(MessageActionsScreenshots, OwnMediaMenuWithTheRedDelete) {
    // Set by the first callback and read by the second within the same scene. It dangles once that
    // scene is over, and the next one overwrites it.
    platform::ui::AnchoredMenu* menu = nullptr;
    shootRows(
        QStringLiteral("menu_own_media"), {2},
        [&](QWidget* root, RowsPage* page, const ChatState& state) {
            const QPointF at = page->rows[2].center();
            menu = openMenuFor(root, state.selectedConversationMessages[2], state,
                               page->mapTo(root, at.toPoint()));
        },
        [&](const Shot& shot) {
            QStringList values, labels;
            for (const auto& entry : menu->entries()) {
                values.push_back(entry.value);
                labels.push_back(entry.label);
            }
            EXPECT_EQ(values,
                      (QStringList{"reply", "react", "forward", "copy", "info", "", "edit", "delete"}));
            // The English label is expected in the right-to-left scene too: that scene changes the
            // direction, not the language.
            EXPECT_EQ(labels.front(), QStringLiteral("Reply"));
            expectMenuRows(shot, *menu);
        });
}

TEST(MessageActionsScreenshots, FailedSendMenu) {
    platform::ui::AnchoredMenu* menu = nullptr;
    shootRows(
        QStringLiteral("menu_failed"), {},
        [&](QWidget* root, RowsPage* page, const ChatState& state) {
            // Row 4 is the message whose id is listed as failed, and this is what swaps the usual
            // actions for the short list expected below.
            const QPointF at = page->rows[4].center();
            menu = openMenuFor(root, state.selectedConversationMessages[4], state,
                               page->mapTo(root, at.toPoint()));
        },
        [&](const Shot& shot) {
            QStringList values;
            for (const auto& entry : menu->entries()) values.push_back(entry.value);
            EXPECT_EQ(values, (QStringList{"copy", "", "retry", "discard"}));
            expectMenuRows(shot, *menu);
            expectBubbleSides(shot, rowsState());
        });
}

TEST(MessageActionsScreenshots, ThreePillsWithTheirTooltip) {
    shootRows(QStringLiteral("pills_tooltip"), {}, [](QWidget* root, RowsPage* page, const ChatState&) {
        const BubbleLayout& layout = page->layouts[3];
        ASSERT_EQ(layout.pills.size(), 3u);
        // The point is relative to the row, as bubbleToolTip takes it. The row's own offset is
        // added only further down, when the label is placed on the root.
        const QPointF pill = layout.origin + layout.scale * layout.pills[0].rect.center();
        const QString tip = bubbleToolTip(layout, pill);
        EXPECT_EQ(tip, QStringLiteral("Me, Dana Agent"));
        // The tooltip as the system draws it, placed under the pill.
        auto* label = new QLabel(tip, root);
        // Names are shown literally; with automatic detection, a name that looks like markup would
        // be rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(
            QStringLiteral("background: #616161; color: white; padding: 4px 8px; border-radius: 4px;"));
        label->adjustSize();
        label->move(page->mapTo(root, (page->rows[3].topLeft() + pill).toPoint() + QPoint(-10, 18)));
        label->show();
    });
}

TEST(MessageActionsScreenshots, EmojiPicker) {
    shootRows(QStringLiteral("emoji_picker"), {3}, [](QWidget* root, RowsPage* page, const ChatState& state) {
        const BubbleLayout& layout = page->layouts[3];
        // The anchor is the middle of the react button's lower edge, converted from layout to row,
        // page, root and finally global coordinates. The row is hovered so that its action bar is
        // laid out.
        const QPointF button = layout.origin + layout.scale * QPointF(layout.reactButton.center().x(),
                                                                      layout.reactButton.bottom());
        const QPoint at = page->mapTo(root, (page->rows[3].topLeft() + button).toPoint());
        auto* menu = showReactionPicker(
            root, root->mapToGlobal(at), ownReactions(state.selectedConversationMessages[3], kMe),
            shell::AppColorsContext::themeOrLight(root).colorScheme.primary, lookFor(root));
        EXPECT_EQ(menu->card()->width(), 280);
    });
}

// A dialog's content in its card, centred over a dimmed window.
QWidget* inCard(QWidget* content, bool dark) {
    // The backdrop is returned without a parent and the caller's scene takes it. Adding to the
    // layouts reparents the card and the content, so deleting the backdrop also deletes them.
    auto* backdrop = new QWidget;
    backdrop->setAutoFillBackground(true);
    QPalette dim = backdrop->palette();
    dim.setColor(QPalette::Window, dark ? QColor(0x10, 0x10, 0x10) : QColor(0x70, 0x70, 0x70));
    backdrop->setPalette(dim);
    auto* centre = new QVBoxLayout(backdrop);
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("card"));
    // A plain widget paints no background of its own, so without this the backdrop would show
    // through the content.
    card->setAutoFillBackground(true);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(content);
    centre->addWidget(card, 0, Qt::AlignCenter);
    return backdrop;
}

GetChatItem named(std::int64_t id, const char* name, bool group) {
    GetChatItem item;
    item.id = id;
    item.name = name;
    item.isGroup = group;
    // The participant reuses the conversation's id and name. Groups get no participants here; a
    // test that needs them fills them in itself.
    if (!group) {
        // A direct conversation is named after its agent.
        item.userParticipantsInfo = {
            core::models::GetChatParticipantInfo::fromJson(Json{{"id", id}, {"name", name}})};
    }
    return item;
}

TEST(MessageActionsScreenshots, ForwardWithTwoChips) {
    for (const Scene& scene : kScenes) {
        ForwardPicker* picker = nullptr;
        auto* root = shell::testkit::sceneRoot(scene, [&](QWidget* context) {
            picker = new ForwardPicker({named(1, "Billing team", true), named(2, "Alice Martin", false),
                                        named(3, "Technical support", true), named(4, "Bob", false)},
                                       textMessage(9, "hi"), {}, {}, {}, context);
            return inCard(picker, scene.dark);
        });
        root->show();
        // Toggled against the list order on purpose for the check below: chips follow the order of
        // selection, so 3 comes before 2.
        picker->toggle(3);
        picker->toggle(2);
        shell::testkit::settle(400);
        EXPECT_EQ(picker->chipNames(), (QStringList{"Technical support", "Alice Martin"}));
        // The title, the field and the tiles' names start where the window reads, beside their icon or
        // avatar.
        const Qt::Alignment side = scene.rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        QList<QLabel*> texts;
        for (QLabel* label : picker->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Forward to"))
                texts.push_back(label);
        }
        for (QWidget* tile : picker->findChildren<QWidget*>(QStringLiteral("forwardTile")))
            texts += tile->findChildren<QLabel*>();
        // Qt mirrors plain left and right alignment in a right-to-left layout, so a bare
        // AlignRight would end up on the left. AlignAbsolute switches that off, and it is part of
        // the horizontal mask, so the comparison fails if it is missing.
        EXPECT_EQ(picker->searchField()->alignment() & Qt::AlignHorizontal_Mask, side | Qt::AlignAbsolute);
        for (const QLabel* label : texts) {
            if (label->text().isEmpty())
                continue;
            EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, side | Qt::AlignAbsolute)
                << label->text().toStdString();
        }
        const QString path =
            shell::testkit::saveScreenshot(root, QStringLiteral("chat_actions_forward_") + scene.suffix());
        EXPECT_FALSE(QImage(path).isNull());
        delete root;
    }
}

TEST(MessageActionsScreenshots, MessageInfo) {
    auto message = GetChatMessagesItem::fromJson(Json::parse(R"({
        "id": 5, "content": "Here is the report you asked for.", "createdAt": "2024-05-10T14:05:00Z",
        "conversationId": 1, "messageType": "media", "isEdited": true, "senderClientId": 7,
        "media": [{"name": "a.pdf", "type": "document", "fileUrl": "", "mimeType": "application/pdf", "uploadName": ""},
                  {"name": "b.png", "type": "image", "fileUrl": "", "mimeType": "image/png", "uploadName": ""}],
        "reactionsMap": {"👍": {"count": 2, "reactors": [{"agentId": 12, "name": "Dana Agent"}, {"clientId": 7, "name": "Me"}]},
                         "❤️": {"count": 1, "reactors": [{"clientId": 8}]}},
        "agentsReadDeliveredMap": {"12": {"isRead": true}, "13": {"isDelivered": true}},
        "clientsReadDeliveredMap": {"7": {"isRead": true}, "8": {"isRead": true}}})"));
    GetChatItem conversation = named(1, "Support", true);
    conversation.userParticipantsInfo = {
        core::models::GetChatParticipantInfo::fromJson(Json{{"id", 12}, {"name", "Dana Agent"}})};
    // Client 8 reacts without a name in the message, so the name stands only in this list.
    conversation.clientParticipantsInfo = {
        core::models::GetChatParticipantInfo::fromJson(Json{{"id", 7}, {"name", "Me"}}),
        core::models::GetChatParticipantInfo::fromJson(Json{{"id", 8}, {"name", "Ann Lee"}})};
    for (const Scene& scene : kScenes) {
        MessageInfoSheet* sheet = nullptr;
        auto* root = shell::testkit::sceneRoot(scene, [&](QWidget* context) {
            sheet = new MessageInfoSheet(message, conversation, kMe, {}, context);
            return inCard(sheet, scene.dark);
        });
        root->show();
        shell::testkit::settle();
        // Three entries are marked read: agent 12 and clients 7 and 8. Client 7 is the sender,
        // which leaves two; agent 13 is only delivered.
        EXPECT_EQ(sheet->receipts().read.size(), 2u);
        // A short text that fits the bubble stays on one line instead of wrapping into a narrow column.
        QLabel* text = nullptr;
        for (QLabel* label : sheet->findChildren<QLabel*>()) {
            if (label->text() == QString::fromStdString(message.content))
                text = label;
        }
        ASSERT_NE(text, nullptr);
        // One line is about one line spacing high, so a height of two spacings or more would mean
        // the text has wrapped.
        EXPECT_LT(text->height(), 2 * text->fontMetrics().lineSpacing());
        // The rows' Latin texts start where the window reads, beside their mark or avatar.
        QList<QLabel*> rowTexts;
        for (const char* name : {"reactionsTitle", "reactionBlock", "receiptTitle"})
            rowTexts += sheet->findChildren<QLabel*>(QString::fromLatin1(name));
        for (QWidget* row : sheet->findChildren<QWidget*>(QStringLiteral("personRow")))
            rowTexts += row->findChildren<QLabel*>();
        const Qt::Alignment side = scene.rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        for (const QLabel* label : rowTexts) {
            if (label->text().isEmpty())
                continue;
            EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, side | Qt::AlignAbsolute)
                << label->text().toStdString();
        }
        const QString path =
            shell::testkit::saveScreenshot(root, QStringLiteral("chat_actions_info_") + scene.suffix());
        const QImage shot(path);
        ASSERT_FALSE(shot.isNull());
        // The back arrow points where the window starts reading.
        auto* back = sheet->findChild<QWidget*>(QStringLiteral("infoBack"));
        ASSERT_NE(back, nullptr);
        const QRect area(back->mapTo(root, QPoint(0, 0)), back->size());
        // The corner pixel of the button serves as its background colour, against which the
        // arrow's shape is read.
        EXPECT_EQ(shell::testkit::arrowPointing(shot, area, shot.pixelColor(area.topLeft())),
                  scene.rightToLeft ? shell::testkit::Pointing::right : shell::testkit::Pointing::left);
        delete root;
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
