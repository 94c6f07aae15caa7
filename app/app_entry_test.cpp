// The application as the engine starts it, without a host: it builds its interface into the root view.
// (The host's own tests cover the frame-theme report with the host answering.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include "ue/channels.h"

namespace {

constexpr int kWaitLimitMs = 10000;

TEST(AppEntry, BuildsItsInterfaceIntoTheRootView) {
    UeProjectRef project = ue_project_create(TANDRELL_DATA_FOLDER);
    UeViewControllerRef controller = ue_view_controller_create(640, 360, project);
    UeEngineRef engine = ue_view_controller_get_engine(controller);
    ASSERT_NE(engine, nullptr);
    auto* root = static_cast<QWidget*>(ue_view_get_native_window(ue_view_controller_get_view(controller)));
    // The entry point runs on the first pass of the loop and shows the start frame.
    QElapsedTimer timer;
    timer.start();
    while (root->findChildren<QWidget*>().isEmpty() && timer.elapsed() < kWaitLimitMs) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(root->findChildren<QWidget*>().isEmpty());
    root->grab().save(QStringLiteral(TANDRELL_SCREENSHOT));
    ue_view_controller_destroy(controller);
    ue_project_destroy(project);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application keeps its files under the user's folders: give it a home of its own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
