#pragma once

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace tandrell::chat::screens {

using namespace std::chrono_literals;

// A shared element flying between two views that carry the same "heroTag" property: the source's picture is
// taken before the new view opens (or before the old one closes), then drawn over the window from the
// source's place to the target's.
class HeroFlight {
public:
    static constexpr std::chrono::milliseconds kDuration = 200ms;

    // The topmost visible widget in `window` tagged `tag`, as a picture and its place in the window.
    static HeroFlight takeOff(const QWidget* window, const QString& tag);
    // A picture shown at `place` (in `window`'s coordinates) that flies back into a round avatar: it keeps
    // its proportions, cropped to cover its box, and rounds into the circle on the way.
    static HeroFlight backToAvatar(const QWidget* window, const QImage& picture, QRect place);
    // The topmost visible widget tagged `tag` inside `root` (`root` included).
    static QWidget* tagged(QWidget* root, const QString& tag);

    // Flies to `target` once it has been painted, to the part of it `place` gives (in its coordinates; all
    // of it when none); the overlay goes when the flight ends or the window does. Where no source was found
    // or `place` gives an empty rectangle, the target fades in instead.
    void land(QWidget* target, std::chrono::milliseconds duration = kDuration,
              std::function<QRect()> place = {}) const;

    bool hasSource() const { return !picture_.isNull(); }
    QRect sourceRect() const { return from_; }

private:
    QPixmap picture_;
    QRect from_;
    bool intoCircle_ = false;
};

}  // namespace tandrell::chat::screens
