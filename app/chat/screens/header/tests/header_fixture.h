/*
 * Puts an AdaptiveAppBar on a page of a routed, themed window and drives it with real key and
 * mouse events, so tests see the header, the chat engine and the API double work together.
 * showHeader has to come first: the page builder it registers sets `bar`, which normal(), search()
 * and the helpers built on them dereference without a check. openSearch comes before searchFor,
 * which types into the search field. The helpers wait on engine state and visible widgets, not for
 * fixed times.
 */
#pragma once

#include "chat/screens/header/adaptive_app_bar.h"
#include "chat/screens/header/conversation_app_bar.h"
#include "chat/screens/header/search_app_bar.h"
#include "chat/screens/jump/tests/jump_fixture.h"
#include "platform/ui/circular_spinner.h"
#include "platform/ui/dialog_overlay.h"
#include "platform/ui/navigator_key.h"
#include "platform/ui/router_view.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/widgets/tests/screenshot_support.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::chat::screens::testkit {

inline const QString kSearchPath = QStringLiteral("/searchClientConversationMessages");

// The header over the chat engine, on a page of a real router (its dialogs are routes), in a themed root.
class HeaderFixture : public JumpFixture {
protected:
    // A test may call this again once it has dropped root, router and jump. A failed ASSERT leaves
    // only this function, and the test body runs on.
    void showHeader(int conversationId, shell::testkit::Scene scene = {}, QSize size = {720, 560}) {
        shell::FallbackTranslations::preload();
        openNewest(conversationId);
        platform::ui::RouteTable table;
        table.addRoute({QStringLiteral("/"), QString(), QString(), platform::ui::Transition::none,
                        [this](const platform::ui::RouteContext&) -> QWidget* {
                            auto* page = new QWidget;
                            auto* column = new QVBoxLayout(page);
                            column->setContentsMargins(0, 0, 0, 0);
                            AppBarOptions options;
                            options.searchDebounce = debounce;
                            bar = new AdaptiveAppBar(
                                *chat, [this] { return cubit->state().clientId.value_or(0); }, options, page);
                            bar->setJump(jump.get());
                            column->addWidget(bar);
                            column->addStretch(1);
                            return page;
                        }});
        router = std::make_unique<platform::ui::Router>(std::move(table),
                                                        std::make_shared<platform::ui::NavigatorKey>());
        root.reset(shell::testkit::sceneRoot(
            scene,
            [this](QWidget*) {
                return new platform::ui::RouterView(
                    router.get(), nullptr, platform::ui::RouterViewOptions{std::chrono::milliseconds(0)});
            },
            size));
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        // The page builder sets `bar` when the view makes the page. A bar from an earlier window
        // cannot end this wait, because the QPointer went null with that window.
        ASSERT_TRUE(waitUntil([this] { return bar != nullptr; }));
        shell::testkit::settle();
    }
    // The window goes first: its RouterView holds a plain pointer to the router, and its bar
    // refers to the chat engine.
    void TearDown() override {
        root.reset();
        router.reset();
        JumpFixture::TearDown();
    }

    ConversationAppBar& normal() { return *bar->normalBar(); }
    SearchAppBar& search() { return *bar->searchBar(); }
    void click(QAbstractButton* button) {
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Opens the search and waits until the header shows its search form.
    void openSearch() {
        click(normal().searchButton());
        ASSERT_TRUE(waitUntil([this] { return bar->searchShown(); }));
    }
    // Types `text` and waits for the engine's answer to be shown.
    void searchFor(const QString& text, std::size_t hits) {
        // Keys go in at the cursor, so a second call adds to the text: "needle" and then "zzz"
        // searches for "needlezzz".
        QTest::keyClicks(search().field(), text);
        ASSERT_TRUE(waitUntil([&] {
            return chat->state().messageSearchResults.size() == hits && !chat->state().messageSearchLoading &&
                   search().counter()->isVisible() == (hits > 0);
        }));
    }
    // The content of the topmost dialog; none while none is up.
    QWidget* topDialog() {
        if (router->stack().empty() || router->stack().back().kind != platform::ui::EntryKind::dialog) {
            return nullptr;
        }
        auto* view = root->findChild<platform::ui::RouterView*>();
        // No overlay for the entry counts as no dialog, so callers can poll this until the dialog
        // is up.
        platform::ui::DialogOverlay* overlay = view->dialog(router->stack().back().key);
        return overlay != nullptr ? overlay->content() : nullptr;
    }

    // Read when the page is built, so a test that wants another pause sets it before showHeader.
    std::chrono::milliseconds debounce = 350ms;
    std::unique_ptr<platform::ui::Router> router;
    std::unique_ptr<QWidget> root;
    QPointer<AdaptiveAppBar> bar;
};

}  // namespace tandrell::chat::screens::testkit
