/*
 * Checks how a key becomes text: the lookup in a table, the filling of placeholders, and the
 * choice of table for a view. A view uses the translations installed on itself or above it, and
 * without any it gets the built-in table, which preload must have filled. The free function tr
 * does the same from the root navigator's current context.
 */
#include "shell/i18n/translations.h"
#include "platform/ui/navigator_key.h"
#include "shell/i18n/fallback_translations.h"

#include <gtest/gtest.h>
#include <QtWidgets/QWidget>

namespace tandrell::shell {
namespace {

TEST(PlaceholderTest, FillsEachNamedPlaceholderInOrder) {
    struct Case {
        const char* text;
        TranslationParams params;
        const char* expected;
    };
    // Parameters are applied one after another in the order given, not in the order of the text.
    // "{a}{b}" with b first becomes "{a}2" and then "12". A placeholder without a parameter stays
    // as written.
    const Case cases[] = {
        {"Hello {name}", {{"name", "Ann"}}, "Hello Ann"},
        {"Hello {name}", {}, "Hello {name}"},
        {"{a} and {a}", {{"a", "x"}}, "x and x"},
        {"{a}{b}", {{"b", "2"}, {"a", "1"}}, "12"},
        {"none here", {{"unused", "v"}}, "none here"},
        // Earlier values are searched by later parameters, in the order given.
        {"{first}", {{"first", "{second}"}, {"second", "done"}}, "done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fillPlaceholders(QString::fromUtf8(c.text), c.params), QString::fromUtf8(c.expected));
    }
}

TEST(TranslationsTest, AMissingKeyGivesTheKeyWithItsPlaceholdersFilled) {
    const Translations translations(TranslationTable{{"greeting", "Hi {name}"}});
    EXPECT_EQ(translations.translate("greeting", TranslationParams{{"name", "Ann"}}), "Hi Ann");
    EXPECT_EQ(translations.translate("greeting"), "Hi {name}");
    // The missing key is treated as if it were the text, so a key that contains {name} has it
    // filled too.
    EXPECT_EQ(translations.translate("nowhere {name}", TranslationParams{{"name", "Ann"}}), "nowhere Ann");
}

TEST(FallbackTranslationsTest, TheBuiltInTableComesFromTheEmbeddedAsset) {
    FallbackTranslations::preload();
    FallbackTranslations::preload();  // a second preload changes nothing
    ASSERT_TRUE(FallbackTranslations::loaded());
    EXPECT_EQ(FallbackTranslations::translate("appName"), "Tandrell");
    EXPECT_EQ(FallbackTranslations::translate("incomingCallBody", {{"callerName", "Ann"}}),
              "Ann is calling you");
    EXPECT_EQ(FallbackTranslations::translate("noSuchKey"), "noSuchKey");
    EXPECT_EQ(FallbackTranslations::bundledMap().at("trayQuit"), "Quit");
}

TEST(ContextTranslationTest, AViewUsesTheTranslationsAboveItOrTheBuiltInTable) {
    FallbackTranslations::preload();
    QWidget root;
    auto* child = new QWidget(&root);
    EXPECT_EQ(I18nContextX::t(child, "appName"), "Tandrell");
    // With nothing installed above the view, Translations::of throws where I18nContextX::t falls
    // back.
    EXPECT_THROW(Translations::of(child), MissingTranslationsError);
    // Installing on the parent is enough for a child that already exists, since the search goes
    // upwards at each call.
    Translations::install(&root,
                          std::make_shared<const Translations>(TranslationTable{{"appName", "Tandrell DE"}}));
    EXPECT_EQ(I18nContextX::t(child, "appName"), "Tandrell DE");
    EXPECT_EQ(Translations::of(child).translate("appName"), "Tandrell DE");
    // The fallback is chosen per view, not per key. Once translations are found, a key they lack
    // gives the key itself, although the built-in table has "Quit".
    EXPECT_EQ(I18nContextX::t(child, "trayQuit"), "trayQuit") << "these translations do not hold it";
}

TEST(ContextTranslationTest, TrGoesThroughTheRootNavigatorWhenItHasAContext) {
    FallbackTranslations::preload();
    const auto& key = platform::ui::NavigatorKey::root();
    // The key is shared by the whole process, so this first check needs a state in which no
    // navigator is attached.
    EXPECT_EQ(tr("appName"), "Tandrell");
    {
        QWidget navigator;
        Translations::install(&navigator,
                              std::make_shared<const Translations>(TranslationTable{{"appName", "T"}}));
        // The inner block limits the navigator's life, so the checks after it see the key once its
        // widget is destroyed.
        key->attach(&navigator);
        EXPECT_EQ(tr("appName"), "T");
        EXPECT_EQ(tr("x {n}", {{"n", "1"}}), "x 1");
    }
    EXPECT_EQ(key->currentContext(), nullptr) << "a navigator that went away leaves no context";
    EXPECT_EQ(tr("appName"), "Tandrell");
}

}  // namespace
}  // namespace tandrell::shell
