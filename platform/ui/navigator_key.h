#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

namespace platform::ui {

// The handle of a navigator: code without a view of its own reaches the navigator's current view
// context through it. Empty until a router view is attached and after it is gone.
class NavigatorKey {
public:
    // The process-wide key of the root navigator, built on first use.
    static const std::shared_ptr<NavigatorKey>& root() {
        static const std::shared_ptr<NavigatorKey> key = std::make_shared<NavigatorKey>();
        return key;
    }

    QWidget* currentContext() const { return context_.data(); }
    void attach(QWidget* context) { context_ = context; }
    void detach(const QWidget* context) {
        if (context_ == context) {
            context_.clear();
        }
    }

private:
    QPointer<QWidget> context_;
};

}  // namespace platform::ui
