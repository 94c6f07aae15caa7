// The placeholder application as the engine starts it: the product name in the root view, and the
// window-chrome report reaching the host side.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QWidget>

#include "ue/channels.h"

namespace {

constexpr int kWaitLimitMs = 10000;

TEST(AppEntry, ShowsTheProductNameAndReportsTheFrameTheme) {
    UeProjectRef project = ue_project_create(TANDRELL_DATA_FOLDER);
    UeViewControllerRef controller = ue_view_controller_create(640, 360, project);
    UeEngineRef engine = ue_view_controller_get_engine(controller);
    ASSERT_NE(engine, nullptr);
    std::optional<ue::EncodableValue> dark;
    {
        ue::BinaryMessenger messenger(ue_engine_get_messenger(engine));
        ue::MethodChannel(&messenger, "com.tandrell/window_chrome", &ue::StandardMethodCodec::instance())
            .setMethodCallHandler([&](const ue::MethodCall& call, std::unique_ptr<ue::MethodResult> result) {
                EXPECT_EQ(call.methodName(), "syncWindowChrome");
                dark = *call.arguments();
                result->success();
            });
        QElapsedTimer timer;
        timer.start();
        while (!dark && timer.elapsed() < kWaitLimitMs) {
            QCoreApplication::processEvents();
        }
    }
    ASSERT_TRUE(dark.has_value());
    EXPECT_TRUE(std::holds_alternative<bool>(*dark));

    auto* root = static_cast<QWidget*>(ue_view_get_native_window(ue_view_controller_get_view(controller)));
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Tandrell"))) << texts.join(u',').toStdString();
    root->grab().save(QStringLiteral(TANDRELL_SCREENSHOT));
    ue_view_controller_destroy(controller);
    ue_project_destroy(project);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
