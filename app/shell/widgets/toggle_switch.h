#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

namespace tandrell::shell {

// An on/off switch: a pill with a round knob, in the accent colour when on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    void setAccent(QColor color);
    QSize sizeHint() const override { return {44, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor accent_;
};

}  // namespace tandrell::shell
