#pragma once

class QScrollBar;

namespace platform::ui {

// A slim vertical bar over the content, for light and dark grounds alike: a grey rounded handle, no trough
// and no arrows. `endMargin` keeps the handle clear of rounded corners at the bar's ends.
void makeSlimScrollBar(QScrollBar* bar, int endMargin = 2);

}  // namespace platform::ui
