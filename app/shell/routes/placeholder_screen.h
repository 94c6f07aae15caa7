#pragma once

#include <QtWidgets/QWidget>

namespace tandrell::shell {

// Stands in for a screen that this build does not have yet, and says so.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString& screenName, QWidget* parent = nullptr);
    QString screenName() const { return screenName_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString screenName_;
};

}  // namespace tandrell::shell
