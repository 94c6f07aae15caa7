// The application library's entry point: the engine calls it once, on the first pass of its event loop.
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "ue/channels.h"

namespace {

constexpr const char* kWindowChromeChannel = "com.tandrell/window_chrome";

// Tells the host whether the window frame should be dark; a failed call is only logged.
void syncWindowChrome(ue::BinaryMessenger* messenger, bool dark) {
    ue::MethodChannel channel(messenger, kWindowChromeChannel, &ue::StandardMethodCodec::instance());
    channel.invokeMethod(
        "syncWindowChrome", std::make_unique<ue::EncodableValue>(dark),
        std::make_unique<ue::MethodResultFunctions>(
            nullptr,
            [](const std::string& code, const std::optional<std::string>& message,
               const ue::EncodableValue*) {
                std::fprintf(stderr, "[Shell] syncWindowChrome failed: %s %s\n", code.c_str(),
                             message.value_or("null").c_str());
            },
            [] { std::fprintf(stderr, "[Shell] syncWindowChrome is not implemented by the host\n"); }));
}

void buildPlaceholder(QWidget* root) {
    auto* layout = new QVBoxLayout(root);
    auto* name = new QLabel(QStringLiteral("Tandrell"), root);
    QFont font = name->font();
    font.setPointSize(32);
    name->setFont(font);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
}

}  // namespace

extern "C" UE_APP_EXPORT int ue_app_main(const UeAppContext* context) {
    if (context == nullptr || context->struct_size < sizeof(UeAppContext) || context->root_view == nullptr) {
        return 1;
    }
    auto* root = static_cast<QWidget*>(context->root_view);
    buildPlaceholder(root);
    // Lives as long as the process: channel handlers may reach it until the engine stops.
    static ue::BinaryMessenger* messenger = new ue::BinaryMessenger(context->messenger);
    bool dark = root->palette().color(QPalette::Window).lightness() < 128;
    syncWindowChrome(messenger, dark);
    return 0;
}
