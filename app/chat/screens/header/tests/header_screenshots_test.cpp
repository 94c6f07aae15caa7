// The header's forms, the search bar with a hit, the loading bar and the participants dialog, in the light,
// dark and right-to-left forms. Pictures are written to the build's screenshot folder for review.
#include "chat/screens/header/participants_dialog.h"
#include "chat/screens/header/tests/header_fixture.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

namespace tandrell::chat::screens::testkit {
namespace {

// In order: light, dark, and right to left in the light colours.
const shell::testkit::Scene kScenes[] = {{false, false}, {true, false}, {false, true}};

class HeaderScreenshots : public HeaderFixture {
protected:
    // Settles first, so that pending layout and painting are in the picture. Reading the file back
    // turns a failed write into a test failure, and the scene's suffix keeps one scene from
    // overwriting another's picture.
    QString save(const QString& name, const shell::testkit::Scene& scene) {
        shell::testkit::settle();
        const QString path =
            shell::testkit::saveScreenshot(root.get(), name + QStringLiteral("_") + scene.suffix());
        EXPECT_FALSE(QImage(path).isNull());
        return path;
    }
};

TEST_F(HeaderScreenshots, NormalSearchAndLoading) {
    for (const shell::testkit::Scene& scene : kScenes) {
        SCOPED_TRACE(scene.suffix().toStdString());
        // With 60 messages and a hit at every twelfth (0, 12, 24, 36, 48) the search below finds
        // 5.
        const int id = history(60, QStringLiteral("Billing and account help for the whole family"), 12);
        showHeader(id, scene, {720, 200});
        save(QStringLiteral("chat_header_normal"), scene);

        chat->setLoadingMoreMessages(true);
        ASSERT_TRUE(waitUntil([&] { return bar->loadingBar()->isVisible(); }));
        save(QStringLiteral("chat_header_loading_more"), scene);
        // Cleared before the search starts: a jump leaves a loading flag alone that it did not set
        // itself, and the wait for the flag below would then time out.
        chat->setLoadingMoreMessages(false);

        openSearch();
        searchFor(QStringLiteral("needle"), 5);
        click(search().downButton());
        ASSERT_TRUE(waitUntil([&] { return search().counter()->text() == QStringLiteral("2 of 5"); }));
        // The jumps to the hits are done, and their pages with them.
        ASSERT_TRUE(waitUntil([&] { return !chat->state().loadingMoreMessages; }));
        const QImage shot(save(QStringLiteral("chat_header_search"), scene));
        QToolButton* back = search().backButton();
        // The button's place in the window's coordinates, which are those of the picture; the
        // pixel at its corner serves as the background colour.
        const QRect area(back->mapTo(root.get(), QPoint(0, 0)), back->size());
        EXPECT_EQ(shell::testkit::arrowPointing(shot, area, shot.pixelColor(area.topLeft())),
                  scene.rightToLeft ? shell::testkit::Pointing::right : shell::testkit::Pointing::left)
            << "the back arrow points where the window starts reading";
        click(search().backButton());
        chat->clearSelectedConversation();
        // The window points to both the router and the jump, so it is dropped before them.
        root.reset();
        router.reset();
        jump.reset();
    }
}

TEST_F(HeaderScreenshots, LoadingConversationAndParticipants) {
    for (const shell::testkit::Scene& scene : kScenes) {
        SCOPED_TRACE(scene.suffix().toStdString());
        // Made as a group, since click() asserts that the group button is visible.
        const int id = conversation(QStringLiteral("Team"), {kAgent, 901, 902, 903}, true);
        showHeader(id, scene, {720, 560});
        click(normal().groupButton());
        ASSERT_TRUE(waitUntil([&] { return topDialog() != nullptr; }));
        // The heading and the rows' names start where the window reads, beside the close mark or avatar.
        const Qt::Alignment side = scene.rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        for (const char* name : {"participantsHeading", "participantName", "participantType"}) {
            const auto labels = topDialog()->findChildren<QLabel*>(QString::fromLatin1(name));
            // Without this, a misspelt object name would give an empty list and the loop would
            // pass having checked nothing.
            ASSERT_FALSE(labels.isEmpty()) << name;
            for (const QLabel* label : labels)
                EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, side | Qt::AlignAbsolute) << name;
        }
        save(QStringLiteral("chat_header_participants"), scene);
        // Takes the dialog down so that it does not cover the next picture.
        router->pop();

        // Holding the answer keeps the header in its loading form long enough to be checked and
        // saved.
        hold("/getChats");
        auto opening = chat->selectConversationById(id);
        ASSERT_TRUE(waitUntil([&] { return normal().spinner()->isVisible(); }));
        EXPECT_FALSE(normal().titleArea()->isVisible());
        save(QStringLiteral("chat_header_loading_conversation"), scene);
        // Released before run(), which finishes the selection and needs this answer; the window is
        // dropped only after that.
        server.releaseHeld(QStringLiteral("/getChats"));
        run(std::move(opening));
        root.reset();
        router.reset();
        jump.reset();
    }
}

}  // namespace
}  // namespace tandrell::chat::screens::testkit
