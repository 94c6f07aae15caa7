#pragma once

#include <QtCore/QObject>
#include <QtWidgets/QWidget>

#include <utility>

namespace platform::ui {

// A value that a widget provides to every widget below it (a theme, translations), found by
// walking up from any view context. Each kind of value is named.
template <class T>
class ViewScope : public QObject {
public:
    // Gives `owner` and its descendants `value`, replacing what it gave before under `name`.
    static void provide(QWidget* owner, const QString& name, T value) {
        auto* scope = dynamic_cast<ViewScope*>(owner->findChild<QObject*>(name, Qt::FindDirectChildrenOnly));
        if (scope == nullptr) {
            scope = new ViewScope(owner, name);
        }
        scope->value_ = std::move(value);
    }

    // The value of the nearest widget around `context` that provides one, none when there is none.
    static const T* find(const QWidget* context, const QString& name) {
        for (const QWidget* widget = context; widget != nullptr; widget = widget->parentWidget()) {
            if (auto* scope =
                    dynamic_cast<ViewScope*>(widget->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))) {
                return &scope->value_;
            }
        }
        return nullptr;
    }

private:
    ViewScope(QWidget* owner, const QString& name) : QObject(owner) { setObjectName(name); }

    T value_{};
};

}  // namespace platform::ui
