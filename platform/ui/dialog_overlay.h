#pragma once

#include "platform/ui/router.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

namespace platform::ui {

// A dialog route on screen: a barrier over the whole window and a card in its centre holding the
// content, as large as the content asks for whenever that changes, or for a full-window dialog a card as
// large as the page it stands in for. Keyboard focus stays inside the card while it is up.
class DialogOverlay : public QWidget {
    Q_OBJECT
public:
    // Black 54 %, the barrier of modal dialogs.
    static constexpr QRgb kBarrierColor = 0x8A000000;

    DialogOverlay(Router* router, const RouteEntry& entry, QWidget* parent);

    std::uint64_t key() const { return key_; }
    bool fullWindow() const { return options_.fullWindow; }
    QWidget* card() const { return card_; }
    QWidget* content() const { return content_; }
    void placeCard();
    // Focuses the content's focus proxy when it has one, else the first widget that takes the tab focus.
    void focusContent();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QList<QWidget*> focusableInCard() const;

    Router* router_;
    std::uint64_t key_;
    DialogOptions options_;
    QWidget* card_;
    QWidget* content_ = nullptr;
};

}  // namespace platform::ui
