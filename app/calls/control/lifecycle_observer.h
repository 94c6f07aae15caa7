#pragma once

#include <QObject>

#include <functional>

namespace tandrell::calls {

// The application's lifecycle as the toolkit reports it, each change handed to one callback; `resumed` is
// true when the application became the active one again.
class LifecycleObserver : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(bool resumed)>;

    explicit LifecycleObserver(Callback callback, QObject* parent = nullptr);

private:
    Callback callback_;
};

}  // namespace tandrell::calls
