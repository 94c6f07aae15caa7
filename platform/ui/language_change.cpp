/*
 * Reapplies a view's texts through an event filter whenever the view gets a language change or a
 * new parent. The hook is owned by the view and keeps the function, so whatever the function
 * captures must live as long as the view.
 */
#include "platform/ui/language_change.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

namespace platform::ui {
namespace {

// Lives as a child of the view it watches, so it goes with it.
class LanguageChangeHook : public QObject {
public:
    LanguageChangeHook(QWidget* view, std::function<void()> apply) : QObject(view), apply_(std::move(apply)) {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == parent() && (type == QEvent::LanguageChange || type == QEvent::ParentChange)) {
            apply_();
        }
        // The base filter returns false, so the view still gets the event and Qt can pass a
        // language change on to its children.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> apply_;
};

}  // namespace

void onLanguageChange(QWidget* view, std::function<void()> apply) {
    // Called before the function is moved into the hook, which leaves the local one empty.
    apply();
    new LanguageChangeHook(view, std::move(apply));
}

void announceLanguageChange(QWidget* root) {
    QEvent changed(QEvent::LanguageChange);
    // Sent synchronously, so the event can live on the stack and the texts it reaches are updated
    // when this returns.
    QCoreApplication::sendEvent(root, &changed);
}

}  // namespace platform::ui
