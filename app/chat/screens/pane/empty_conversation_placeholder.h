#pragma once

#include <QtWidgets/QWidget>

class QLabel;

namespace tandrell::chat::screens {

// The right side of the chats page while no conversation is open.
class EmptyConversationPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit EmptyConversationPlaceholder(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyColors();

    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
};

}  // namespace tandrell::chat::screens
