#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

namespace tandrell::calls {

// A round button in one colour with a white icon (28, 18 of padding) and a caption below it: raised, with a
// shadow of its colour, in the incoming-call dialog; flat on the ringing call page.
class RoundActionButton : public QAbstractButton {
    Q_OBJECT
public:
    // `iconPath` is an SVG resource drawn white.
    RoundActionButton(QString iconPath, QColor color, QString caption, QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    void setElevated(bool elevated);
    // Invalid: the palette's text at 75 %.
    void setCaptionColor(QColor color);
    QString caption() const { return text(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRect circleRect() const;

    QString iconPath_;
    QColor color_;
    QColor captionColor_;
    bool elevated_ = true;
};

}  // namespace tandrell::calls
