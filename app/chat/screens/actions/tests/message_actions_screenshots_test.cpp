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

const Scene kScenes[] = {Scene{false, false}, Scene{true, false}, Scene{false, true}};

core::models::MessageReactionData reaction(
    int count, std::vector<std::pair<std::optional<std::int64_t>, const char*>> who) {
    core::models::MessageReactionData data;
    data.count = count;
    for (const auto& [client, name] : who) {
        core::models::MessageReactor reactor;
        reactor.clientId = client;
        if (name)
            reactor.name = name;
        if (!client)
            reactor.agentId = 900;
        data.reactors.push_back(reactor);
    }
    return data;
}

ChatState rowsState() {
    auto other = textMessage(1, "Could you send the invoice again?");
    auto own = textMessage(2, "Sure, here it is.", true);
    own.isDelivered = true;
    auto media = textMessage(3, "", true);
    media.messageType = "media";
    media.media.emplace({testkit::media("document", "invoice-2024-05.pdf")});
    media.caption = "The May invoice";
    auto pills = textMessage(4, "Thanks, that fixed it!");
    pills.reactionsMap.insertOrAssign("\xF0\x9F\x91\x8D",
                                      reaction(2, {{kMe, "Me"}, {std::nullopt, "Dana Agent"}}));
    pills.reactionsMap.insertOrAssign("\xE2\x9D\xA4\xEF\xB8\x8F", reaction(1, {{std::nullopt, "Ann"}}));
    pills.reactionsMap.insertOrAssign("\xF0\x9F\x98\x82", reaction(1, {{std::nullopt, nullptr}}));
    auto failed = textMessage(5, "This one did not go out", true);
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
    std::vector<QRectF> rows;  // each row's box, filled on paint
    std::vector<BubbleLayout> layouts;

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
        lay();
        QPainter painter(this);
        paintChatBackground(painter, rect(), 0.1, 0, dark_);
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            painter.save();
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
    look.background = colors.dialogBackground.isValid() ? colors.dialogBackground : colors.panel;
    look.text = colors.textPrimary;
    look.icon = colors.mutedIcon();
    look.destructive = theme.colorScheme.error;
    look.divider = colors.border;
    return look;
}

platform::ui::AnchoredMenu* openMenuFor(QWidget* context, const GetChatMessagesItem& message,
                                        const ChatState& state, QPoint at) {
    const auto look = lookFor(context);
    QList<platform::ui::MenuEntry> entries;
    for (const auto& item : messageMenuItems(messageMenuFacts(message, kMe, state))) {
        if (item.divider) {
            entries.push_back(platform::ui::MenuEntry::separator());
            continue;
        }
        entries.push_back(platform::ui::MenuEntry::row(
            item.value, shell::I18nContextX::t(context, item.labelKey),
            platform::ui::SvgIcon::icon(item.iconPath, item.destructive ? look.destructive : look.icon, 20),
            item.destructive));
    }
    return platform::ui::AnchoredMenu::openAt(context, context->mapToGlobal(at), entries, look);
}

// Shoots `name` for every scene: the rows, then whatever `decorate` opens over them.
void shootRows(const QString& name, std::set<int> hovered,
               const std::function<void(QWidget* root, RowsPage* page, const ChatState& state)>& decorate) {
    for (const Scene& scene : kScenes) {
        const ChatState state = rowsState();
        RowsPage* page = nullptr;
        auto* root = shell::testkit::sceneRoot(scene, [&](QWidget*) {
            page = new RowsPage(state, hovered, scene.dark);
            return page;
        });
        root->show();
        shell::testkit::settle();
        page->lay();
        decorate(root, page, state);
        shell::testkit::settle();
        const QString path = shell::testkit::saveScreenshot(
            root, QStringLiteral("chat_actions_") + name + QLatin1Char('_') + scene.suffix());
        EXPECT_FALSE(QImage(path).isNull());
        delete root;
    }
}

TEST(MessageActionsScreenshots, HoverBarOnBothSides) {
    shootRows(QStringLiteral("hover_bar"), {0, 1}, [](QWidget*, RowsPage*, const ChatState&) {});
}

TEST(MessageActionsScreenshots, OwnMediaMenuWithTheRedDelete) {
    shootRows(QStringLiteral("menu_own_media"), {2},
              [](QWidget* root, RowsPage* page, const ChatState& state) {
                  const QPointF at = page->rows[2].center();
                  auto* menu = openMenuFor(root, state.selectedConversationMessages[2], state,
                                           page->mapTo(root, at.toPoint()));
                  EXPECT_EQ(menu->entries().back().value, QStringLiteral("delete"));
              });
}

TEST(MessageActionsScreenshots, FailedSendMenu) {
    shootRows(QStringLiteral("menu_failed"), {}, [](QWidget* root, RowsPage* page, const ChatState& state) {
        const QPointF at = page->rows[4].center();
        openMenuFor(root, state.selectedConversationMessages[4], state, page->mapTo(root, at.toPoint()));
    });
}

TEST(MessageActionsScreenshots, ThreePillsWithTheirTooltip) {
    shootRows(QStringLiteral("pills_tooltip"), {}, [](QWidget* root, RowsPage* page, const ChatState&) {
        const BubbleLayout& layout = page->layouts[3];
        ASSERT_EQ(layout.pills.size(), 3u);
        const QPointF pill = layout.origin + layout.scale * layout.pills[0].rect.center();
        const QString tip = bubbleToolTip(layout, pill);
        EXPECT_EQ(tip, QStringLiteral("Me, Dana Agent"));
        // The tooltip as the system draws it, placed under the pill.
        auto* label = new QLabel(tip, root);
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
    auto* backdrop = new QWidget;
    backdrop->setAutoFillBackground(true);
    QPalette dim = backdrop->palette();
    dim.setColor(QPalette::Window, dark ? QColor(0x10, 0x10, 0x10) : QColor(0x70, 0x70, 0x70));
    backdrop->setPalette(dim);
    auto* centre = new QVBoxLayout(backdrop);
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("card"));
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
        EXPECT_EQ(sheet->receipts().read.size(), 2u);
        // A short text that fits the bubble stays on one line instead of wrapping into a narrow column.
        QLabel* text = nullptr;
        for (QLabel* label : sheet->findChildren<QLabel*>()) {
            if (label->text() == QString::fromStdString(message.content))
                text = label;
        }
        ASSERT_NE(text, nullptr);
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
        EXPECT_FALSE(QImage(path).isNull());
        delete root;
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
