#pragma once

#include <functional>

class QWidget;

namespace platform::ui {

// How screens follow a change of language, without being rebuilt.
//
// The rule for every screen: set each text the screen shows in one function and hand that function to
// `onLanguageChange` when the screen has built its widgets:
//
//     platform::ui::onLanguageChange(this, [this] { retranslate(); });
//
// The function runs at once, again when the view is placed under another parent (whose translations may be
// other ones), and whenever new translations reach it. Whoever installs translations on a root calls
// `announceLanguageChange(root)`; Qt hands the QEvent::LanguageChange on to every widget below it, so pages
// further down the route stack and open dialogs follow too. What the user typed or chose stays, as the
// widgets do. Texts made on demand (a field's rule, a notice) are looked up when needed, never kept.
void onLanguageChange(QWidget* view, std::function<void()> apply);

// Tells `root` and everything below it that the language has changed.
void announceLanguageChange(QWidget* root);

}  // namespace platform::ui
