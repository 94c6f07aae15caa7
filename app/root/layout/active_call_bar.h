#pragma once

#include "calls/app_call_data.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <optional>

class QLabel;

namespace tandrell::shell {

// The bar of a live call above the page: its colour and text follow the call's status; a tap anywhere asks to
// open the call. Hidden without a call, and while it is idle, ended, rejected or disconnecting.
class ActiveCallBar : public QWidget {
    Q_OBJECT
public:
    explicit ActiveCallBar(QWidget* parent = nullptr);

    // The bar's colour for a status; none when no bar shows.
    static std::optional<QColor> colorFor(calls::CallStatus status);

    void setCall(const std::optional<calls::AppCallData>& call);
    std::optional<QColor> color() const { return color_; }
    QString text() const;

Q_SIGNALS:
    void openRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void retranslate();

    std::optional<calls::AppCallData> call_;
    std::optional<QColor> color_;
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* open_ = nullptr;
};

}  // namespace tandrell::shell
