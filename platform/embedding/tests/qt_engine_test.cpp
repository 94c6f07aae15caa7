// The Qt engine itself: how it starts the application library, its root view and its frames.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>
#include <thread>

#include "engine_backend.h"
#include "test_app.h"
#include "ue/embedding.h"

namespace {

// Checks done() before the first pass, so a condition that already holds processes no events. The
// time limit is tested between passes only.
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ue::testkit::kWaitLimitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// Owns a project and the view controller made from it for the length of a test, and destroys them
// in reverse order.
struct Controller {
    explicit Controller(const char* folder, int width = 320, int height = 200) {
        project = ue_project_create(folder);
        const char* arguments[] = {"a", "b", "\xc3\xbc"};
        // Set before the controller is created, so the application finds them at its start. The
        // third argument is one non-ASCII letter of two UTF-8 bytes, which must arrive unchanged.
        ue_project_set_entry_arguments(project, 3, arguments);
        controller = ue_view_controller_create(width, height, project);
    }
    ~Controller() {
        ue_view_controller_destroy(controller);
        ue_project_destroy(project);
    }
    UeEngineRef engine() const { return ue_view_controller_get_engine(controller); }
    QWidget* root() const {
        return static_cast<QWidget*>(ue_view_get_native_window(ue_view_controller_get_view(controller)));
    }

    UeProjectRef project;
    UeViewControllerRef controller;
};

TEST(QtEngine, StartsTheApplicationOnTheFirstPassOfTheLoop) {
    // Starts are counted over the whole process, so the test compares with this value and not with
    // zero.
    int before = ue_test_app_starts();
    Controller started("data", 320, 200);
    ASSERT_NE(started.engine(), nullptr);
    ASSERT_NE(started.root(), nullptr);
    EXPECT_EQ(ue_test_app_starts(), before);  // not inside create
    ASSERT_TRUE(runUntil([&] { return ue_test_app_starts() == before + 1; }));

    const UeAppContext* context = ue_test_app_context();
    EXPECT_EQ(context->struct_size, sizeof(UeAppContext));
    EXPECT_EQ(context->argc, 3);
    EXPECT_STREQ(ue_test_app_arguments(), "a|b|\xc3\xbc");
    EXPECT_EQ(context->root_view, started.root());
    EXPECT_EQ(started.root()->size(), QSize(320, 200));
    EXPECT_FALSE(started.root()->isVisible());  // the host shows it
    // Host and application each hold their own end of the connection.
    EXPECT_NE(context->messenger, ue_engine_get_messenger(started.engine()));
}

// A failed start shows as a null engine and a null view. The controller is still destroyed as
// usual by the destructor of Controller.
TEST(QtEngine, NoEngineWithoutAnApplicationLibrary) {
    QTemporaryDir empty;
    Controller missing(empty.path().toUtf8().constData());
    EXPECT_EQ(missing.engine(), nullptr);
    EXPECT_EQ(ue_view_controller_get_view(missing.controller), nullptr);

    Controller noEntry(UE_TEST_NO_ENTRY_FOLDER);
    EXPECT_EQ(noEntry.engine(), nullptr);
}

void countFrame(void* user) {
    // user is the address of the test's int counter, handed over with the callback.
    ++*static_cast<int*>(user);
}

// The next-frame callback comes once, after a completed paint: off screen while hidden, on screen once shown.
TEST(QtEngine, NextFrameCallbackFollowsACompletedPaint) {
    Controller running("data");
    ASSERT_NE(running.engine(), nullptr);
    int frames = 0;
    // Requested before the redraw, so the paint it causes cannot come too early to be counted.
    ue_engine_set_next_frame_callback(running.engine(), &countFrame, &frames);
    ue_view_controller_force_redraw(running.controller);
    ASSERT_TRUE(runUntil([&] { return frames == 1; }));
    EXPECT_FALSE(running.root()->isVisible());

    // The first request was used up by the first frame, so the shown window needs a new one.
    ue_engine_set_next_frame_callback(running.engine(), &countFrame, &frames);
    running.root()->show();
    ue_view_controller_force_redraw(running.controller);
    ASSERT_TRUE(runUntil([&] { return frames == 2; }));

    // Once per request: more paints call nothing.
    running.root()->repaint();
    ue_view_controller_force_redraw(running.controller);
    bool flushed = false;
    // Serves as an end mark: waiting for this reply keeps the event loop running after the extra
    // paints, so a callback fired by mistake would have raised frames to 3. No handler is needed
    // on the channel, since the reply callback also runs for an unhandled message.
    ue_messenger_send_with_reply(
        ue_engine_get_messenger(running.engine()), "nobody", nullptr, 0,
        [](const uint8_t*, size_t, void* user) { *static_cast<bool*>(user) = true; }, &flushed);
    ASSERT_TRUE(runUntil([&] { return flushed; }));
    EXPECT_EQ(frames, 2);
}

}  // namespace
