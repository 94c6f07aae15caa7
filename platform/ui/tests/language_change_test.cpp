/*
 * Counts how often views apply their texts. onLanguageChange() runs a view's callback once at
 * registration, and announceLanguageChange() runs it again for views below the given root, hidden
 * ones included. Moving a view to another parent also runs it, and destroying the view ends it.
 */
#include "platform/ui/language_change.h"

#include <gtest/gtest.h>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <map>
#include <string>

namespace platform::ui {
namespace {

TEST(LanguageChangeTest, EveryViewBelowTheRootReappliesItsTextsAndNothingElseDoes) {
    QWidget root;
    auto* page = new QWidget(&root);
    auto* lowerPage = new QWidget(&root);  // further down the stack: hidden, still there
    lowerPage->hide();
    auto* label = new QLabel(page);
    QWidget elsewhere;
    std::map<std::string, int> applied;
    onLanguageChange(page, [&] { ++applied["page"]; });
    onLanguageChange(lowerPage, [&] { ++applied["lower page"]; });
    onLanguageChange(label, [&] { ++applied["label"]; });
    onLanguageChange(&elsewhere, [&] { ++applied["elsewhere"]; });
    const std::map<std::string, int> once{{"page", 1}, {"lower page", 1}, {"label", 1}, {"elsewhere", 1}};
    EXPECT_EQ(applied, once) << "each applies its texts when it starts to follow";

    announceLanguageChange(&root);
    const std::map<std::string, int> twice{{"page", 2}, {"lower page", 2}, {"label", 2}, {"elsewhere", 1}};
    EXPECT_EQ(applied, twice);

    QWidget other;
    label->setParent(&other);  // texts follow the scope a view is placed in
    EXPECT_EQ(applied["label"], 3);
    label->setParent(page);
    EXPECT_EQ(applied["label"], 4);

    // Deleting page deletes its child label too, so the next announcement reaches just lowerPage,
    // and label's count stays at 4.
    delete page;  // its hooks go with it
    announceLanguageChange(&root);
    EXPECT_EQ(applied["lower page"], 3);
    EXPECT_EQ(applied["label"], 4);
}

}  // namespace
}  // namespace platform::ui
