#pragma once

#include "chat/screens/profile/hero_flight.h"
#include "platform/async/lifetime.h"
#include "platform/ui/zoom_pan_view.h"

#include <QCoro/QCoroTask>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace tandrell::chat::screens {

// A conversation's picture on a black page: zoomed and panned from fitted inside up to four times the size
// that covers the page, under a translucent bar with a back arrow and the title. A tap on the picture (a
// press and release without a drag) or the back arrow asks to close; a drag only pans.
class AvatarFullscreenViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 56;
    static platform::ui::ZoomPanLimits limits();

    AvatarFullscreenViewer(QString pictureUrl, QString title, QString heroTag, QWidget* parent = nullptr);
    ~AvatarFullscreenViewer() override;

    platform::ui::ZoomPanView* zoomView() const { return zoom_; }
    QToolButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return title_; }
    // Where the picture shows, in the viewer's coordinates; empty until it has loaded.
    QRect pictureRect() const;
    // The picture as it shows now, ready to fly back into the avatar it came from; no source before it loads.
    HeroFlight flightBack() const;

Q_SIGNALS:
    void closeRequested();
    void pictureLoaded();
    // The viewer leaves the screen, however it was closed; its picture is still in place.
    void hidden();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<void> load(QString url);
    void showPicture(const QImage& image);

    platform::ui::ZoomPanView* zoom_;
    QWidget* bar_;
    QToolButton* back_;
    QLabel* title_;
    std::optional<QPointF> pressedAt_;
    bool dragged_ = false;
    platform::async::Lifetime lifetime_;  // last
};

// Opens the viewer over the whole window of `context` as a route of its router, the picture flying in from
// the widget tagged `heroTag` and, when the viewer closes, back to the one inside `context`; completes when
// it closes. Nothing without a router.
QCoro::Task<void> showAvatarFullscreen(QWidget* context, QString pictureUrl, QString title, QString heroTag);

}  // namespace tandrell::chat::screens
