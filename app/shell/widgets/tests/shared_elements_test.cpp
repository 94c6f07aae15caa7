/*
 * Builds the shell's shared widgets directly, drives them through setters or the event loop, and
 * compares what they report or paint. The two logo tests write to ThemeModeSetting::instance(),
 * which the whole process shares, so they put the choice back before ending; a later test would
 * otherwise start in a leftover theme. The form field tests cover which hint and icon win,
 * validation and spacing, and the remaining two cover a swap of visible children and a check that
 * runs after the window appears.
 */
#include "platform/ui/circular_spinner.h"
#include "platform/ui/tests/router_test_support.h"
#include "screenshot_support.h"
#include "shell/theme/theme_mode_setting.h"
#include "shell/widgets/app_form_field.h"
#include "shell/widgets/app_logo.h"
#include "shell/widgets/conditional_loader.h"
#include "shell/widgets/forced_app_updater.h"

#include <gtest/gtest.h>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell {
namespace {

TEST(AppLogoTest, PicksTheVariantFromTheChoiceTheSystemAndForceDark) {
    struct Case {
        std::optional<bool> isDarkMode;
        bool systemDark;
        bool forceDark;
        bool showsDark;
    };
    // Without a choice the system decides, a choice of false beats a dark system, and forceDark
    // beats both: {false, false, true} still shows dark.
    const Case cases[] = {
        {std::nullopt, false, false, false}, {std::nullopt, true, false, true},
        {std::nullopt, false, true, true},   {false, true, false, false},
        {false, false, true, true},          {true, false, false, true},
    };
    ThemeModeSetting& setting = ThemeModeSetting::instance();
    for (const Case& c : cases) {
        setting.setDarkMode(c.isDarkMode);
        setting.setSystemIsDark(c.systemDark);
        const AppLogo logo(120, 35, c.forceDark);
        EXPECT_EQ(logo.showsDark(), c.showsDark)
            << c.isDarkMode.value_or(-1) << " " << c.systemDark << " " << c.forceDark;
        EXPECT_EQ(logo.size(), QSize(120, 35));
    }
    // The expectations in the loop do not stop the test, so this reset also runs after a mismatch.
    setting.setDarkMode(std::nullopt);
    setting.setSystemIsDark(false);
}

TEST(AppLogoTest, RedrawsWhenTheChoiceChanges) {
    ThemeModeSetting& setting = ThemeModeSetting::instance();
    AppLogo logo(168, 48);
    logo.show();
    testkit::settle();
    // The baseline needs an unset choice and a light system; with a dark system both pictures
    // would be dark and the comparison would fail.
    const QImage light = logo.grab().toImage();
    setting.setDarkMode(true);
    testkit::settle();
    EXPECT_NE(logo.grab().toImage(), light);
    setting.setDarkMode(std::nullopt);
}

TEST(AppFormFieldTest, ADecorationKeepsItsOwnHintAndIcon) {
    // The field's own hint and icon are the same in all rows, and a decoration replaces just the
    // part it sets: a hint alone gives "from decoration" together with the field's f.svg.
    const std::tuple<const char*, std::optional<FieldDecoration>, QString, QString> cases[] = {
        {"own hint", FieldDecoration{QString("from decoration"), std::nullopt}, "from decoration",
         ":/icons/f.svg"},
        {"own icon", FieldDecoration{std::nullopt, QString(":/icons/d.svg")}, "field hint", ":/icons/d.svg"},
        {"no decoration", std::nullopt, "field hint", ":/icons/f.svg"},
    };
    for (const auto& [name, decoration, hint, icon] : cases) {
        SCOPED_TRACE(name);
        AppFormField field(
            {"Label", false, Qt::ImhNone, QString(":/icons/f.svg"), decoration, {}, QString("field hint")});
        EXPECT_EQ(field.effectiveHint(), hint);
        EXPECT_EQ(field.effectivePrefixIcon(), icon);
        EXPECT_EQ(field.label()->text(), "Label");
    }
}

TEST(AppFormFieldTest, ValidatesOnlyWhenAskedAndShowsTheRulesAnswer) {
    // The rule answers with the error text, or nullopt when the input is fine. The initialiser is
    // positional, and its second value, true, is what the Password echo mode below comes from.
    AppFormField field({"E-mail", true, Qt::ImhEmailCharactersOnly, std::nullopt, std::nullopt,
                        [](const QString& text) -> std::optional<QString> {
                            return text.isEmpty() ? std::optional<QString>("Required") : std::nullopt;
                        },
                        std::nullopt});
    field.show();
    EXPECT_EQ(field.field()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(field.errorLabel()->isVisible()) << "nothing before the form is submitted";
    EXPECT_FALSE(field.validate());
    EXPECT_TRUE(field.errorLabel()->isVisible());
    EXPECT_EQ(field.errorLabel()->text(), "Required");
    EXPECT_TRUE(field.field()->hasError());
    // New text is followed by a second validate(), and the error label is expected to be gone
    // after that call.
    field.field()->setText("x");
    EXPECT_TRUE(field.validate());
    EXPECT_FALSE(field.errorLabel()->isVisible());
}

TEST(AppFormFieldTest, TheLabelSitsFiveAboveTheFieldInTheLabelStyle) {
    std::unique_ptr<QWidget> root(testkit::sceneRoot(
        {false, false},
        [](QWidget*) {
            return new AppFormField(
                {"Label", false, Qt::ImhNone, std::nullopt, std::nullopt, {}, std::nullopt});
        },
        {400, 200}));
    root->show();
    testkit::settle();
    auto* field = root->findChild<AppFormField*>();
    // QRect::bottom() is top + height - 1, hence the extra 1: a label at y 0 with height 20 has
    // bottom 19, and a field at y 25 gives 25 - 19 - 1 = 5.
    EXPECT_EQ(field->field()->y() - field->label()->geometry().bottom() - 1, AppFormField::kLabelSpacing);
    EXPECT_EQ(field->label()->palette().color(QPalette::WindowText), lightTheme().input.labelColor);
    EXPECT_EQ(field->label()->font().weight(), QFont::Medium);
}

TEST(ConditionalLoaderTest, ShowsItsChildOrAWhiteSpinner) {
    auto* child = new QLabel("Sign in");
    ConditionalLoader loader(child);
    // isVisible() is true only when the parents are shown too, so the loader has to be shown
    // before the child is checked.
    loader.show();
    EXPECT_TRUE(child->isVisible());
    EXPECT_FALSE(loader.spinner()->isVisible());
    loader.setLoading(true);
    EXPECT_FALSE(child->isVisible());
    EXPECT_TRUE(loader.spinner()->isVisible());
    EXPECT_EQ(loader.spinner()->size(), QSize(20, 20));
    EXPECT_EQ(loader.spinner()->color(), QColor(Qt::white));
    EXPECT_EQ(loader.spinner()->strokeWidth(), 2.0);
}

TEST(ForcedAppUpdaterTest, ChecksAfterTheFirstFrameAndTakesNoSpace) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* updater = new ForcedAppUpdater;
    layout->addWidget(updater);
    EXPECT_FALSE(updater->checked());
    window.show();
    // The check comes some time after show(), so the event loop must run until then; a timeout
    // ends the test before the size is compared.
    ASSERT_TRUE(platform::ui::testkit::waitUntil([&] { return updater->checked(); }));
    EXPECT_EQ(updater->size(), QSize(0, 0));
}

}  // namespace
}  // namespace tandrell::shell
