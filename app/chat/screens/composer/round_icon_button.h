#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

namespace tandrell::chat::screens {

// A round button filled with one colour, an icon in its centre (the composer's send and record buttons,
// the caption screen's send button).
class RoundIconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RoundIconButton(int diameter = 48, QWidget* parent = nullptr);

    // `iconPath` is drawn in `foreground` on `fill`.
    void setLook(const QString& iconPath, QColor fill, QColor foreground);
    const QString& iconPath() const { return iconPath_; }

    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int diameter_;
    QString iconPath_;
    QColor fill_;
    QColor foreground_;
};

}  // namespace tandrell::chat::screens
