#pragma once

#include <QtCore/QString>

namespace platform::system {

// What a Windows toast shows: two lines of text and the application's picture as its logo, cut to a circle.
struct ToastContent {
    QString title;
    QString body;
    // Handed back on activation.
    QString launchArguments;
    // A file URI; no picture when empty.
    QString imageUri;
    QString imageAlt;
};

// The toast's XML (generic template, no buttons, inputs or sounds of its own). Every text and attribute is
// escaped, and characters that XML cannot carry are dropped, so outside text never becomes markup.
QString toastXml(const ToastContent& content);

// `text` as XML character data or attribute value (quotes included).
QString escapeXml(const QString& text);

}  // namespace platform::system
