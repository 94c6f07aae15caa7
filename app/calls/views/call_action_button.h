#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

namespace platform::ui {
class CircularSpinner;
}  // namespace platform::ui

namespace tandrell::calls {

// A control of the connected call: a circle of radius 30 in `background` with the icon in the call page's
// colour, the caption below. While busy a spinner takes the circle's place and taps do nothing.
class CallActionButton : public QAbstractButton {
    Q_OBJECT
public:
    CallActionButton(QString iconPath, QString caption, QColor background, QWidget* parent = nullptr);

    void setIconPath(const QString& iconPath);
    void setCaption(const QString& caption);
    void setBusy(bool busy);
    void setBackground(const QColor& background);
    QColor background() const { return background_; }
    bool busy() const { return busy_; }
    QString iconPath() const { return iconPath_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect circleRect() const;

    QString iconPath_;
    QColor background_;
    bool busy_ = false;
    platform::ui::CircularSpinner* spinner_ = nullptr;
};

}  // namespace tandrell::calls
