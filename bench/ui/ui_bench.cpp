// Interface foundations. "BlendFrame" is one frame of the 200 ms theme change on a form screen
// (install the blended palette, lay out and paint offscreen); its time per iteration must stay
// well under 16 ms for the blend to look smooth. The others show navigation, colour and lookup costs per
// operation.

#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "platform/ui/font_setup.h"
#include "platform/ui/router.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"
#include "shell/theme/color_utils.h"
#include "shell/widgets/app_form_field.h"
#include "shell/widgets/onboarding_layout.h"

namespace {

using namespace tandrell::shell;

// Builds four fields, of which the second and fourth get true as their second argument. The result
// has no parent yet, so the caller must put it into a layout or delete it.
QWidget* formScreen() {
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    for (int i = 0; i < 4; ++i) {
        layout->addWidget(new AppFormField({QStringLiteral("Field %1").arg(i),
                                            i % 2 == 1,
                                            Qt::ImhNone,
                                            QStringLiteral(":/icons/outlined_email.svg"),
                                            std::nullopt,
                                            {},
                                            QStringLiteral("hint")}));
    }
    return new OnboardingLayout(form, [](QWidget*, bool) { return new QLabel("Welcome"); });
}

// The widget tree is built once outside the timed loop, so an iteration pays for the palette and
// the painting but not for creating widgets.
void BlendFrame(benchmark::State& state) {
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    AppColorsContext::install(&root, lightTheme());
    layout->addWidget(formScreen());
    root.resize(900, 640);
    root.show();
    // Handles the events left by showing the window, which would otherwise fall into the first
    // iteration.
    QCoreApplication::processEvents();
    double t = 0;
    for (auto _ : state) {
        // A twelfth per iteration is 200 ms cut into frames of about 16.7 ms. The step comes
        // before the use, so the first frame has t = 1/12, and t returns to 0 once it has reached
        // 1.
        t = t >= 1.0 ? 0.0 : t + 1.0 / 12.0;
        const AppColorsExtension colors = lightAppColorExtension().lerp(&appColorExtension(), t);
        // The base theme cannot be blended and flips half-way, while the colours move gradually:
        // at t = 4/12 it is light, at t = 8/12 dark.
        AppColorsContext::install(&root, t < 0.5 ? lightTheme() : darkTheme(), colors);
        QImage frame = root.grab().toImage();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BlendFrame)->Unit(benchmark::kMillisecond);

// Two pushes and two pops bring the stack back to "/chats", so it does not grow with the number of
// iterations. One reported iteration is therefore four navigations.
void RouterPushPop(benchmark::State& state) {
    platform::ui::RouteTable table;
    table.addShell({"signedIn", "", {}});
    table.addRoute({"/chats", "chats", "signedIn", platform::ui::Transition::none, {}});
    table.addRoute({"/settings", "Settings", "signedIn", platform::ui::Transition::slide, {}});
    table.addRoute({"/conversation", "conversation", "", platform::ui::Transition::slide, {}});
    platform::ui::Router router(std::move(table), nullptr);
    router.go("/chats");
    for (auto _ : state) {
        router.push("/settings");
        router.push("/conversation");
        router.pop();
        router.pop();
    }
    QCoreApplication::processEvents();  // lets the completed pushes finish
}
BENCHMARK(RouterPushPop);

// The name is built before the loop, so only the colour lookup is timed; it has a hyphen and
// letters outside ASCII.
void ColorFromUsername(benchmark::State& state) {
    const QString name = QStringLiteral("Ann-Kathrin Müller-Lüdenscheidt");
    for (auto _ : state) {
        benchmark::DoNotOptimize(ColorUtils::colorFromUsername(name));
    }
}
BENCHMARK(ColorFromUsername);

void TranslateWithPlaceholder(benchmark::State& state) {
    TranslationTable table;
    for (int i = 0; i < 400; ++i) {
        // Here arg fills %1 and leaves {name} for translate: the entry looked up below is "Text
        // number 217 for {name}".
        table[QStringLiteral("key%1").arg(i)] = QStringLiteral("Text number %1 for {name}").arg(i);
    }
    const Translations translations(std::move(table));
    const TranslationParams params{{"name", "Ann"}};
    const QString key = QStringLiteral("key217");
    for (auto _ : state) {
        benchmark::DoNotOptimize(translations.translate(key, params));
    }
}
BENCHMARK(TranslateWithPlaceholder);

}  // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::ui::FontSetup::install();
    // QApplication has already taken its own options out of argv; the benchmark library reads what
    // remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
