#pragma once

#include <QtWidgets/QWidget>

class QLabel;

namespace tandrell::shell {

// Stands in for a screen that this build does not have yet and tells the user, in their language, what will
// be there. The screen's class name is its object name, for code and tests only.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString& screenName, QWidget* parent = nullptr);
    QString screenName() const { return screenName_; }
    QLabel* label() const { return label_; }

    // The translation key of the text shown in place of `screenName`.
    static QString textKey(const QString& screenName);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString screenName_;
    QLabel* label_ = nullptr;
};

}  // namespace tandrell::shell
