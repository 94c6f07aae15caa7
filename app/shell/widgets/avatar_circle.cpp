/*
 * Draws a disc with an optional ring, and on it either a centred letter or a child widget with the
 * picture. Whether `image_` exists decides between the two, both in painting and in placing the
 * child. The setters store their values and ask for a repaint.
 */
#include "shell/widgets/avatar_circle.h"

#include "platform/ui/network_image.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

namespace tandrell::shell {

AvatarCircle::AvatarCircle(int radius, QWidget* parent) : QWidget(parent), radius_(radius) {
    setFixedSize(sizeHint());
}

QSize AvatarCircle::sizeHint() const {
    // The ring lies outside the radius: radius 20 with a ring of 2 gives a side of 44.
    const int side = 2 * (radius_ + ringWidth_);
    return {side, side};
}

QString AvatarCircle::initialOf(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("?");
    }
    // A whole grapheme: an emoji, a letter outside the basic plane or one with accents stays in one piece.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    return trimmed.left(end > 0 ? end : trimmed.size()).toUpper();
}

void AvatarCircle::setImageUrl(const QString& url) {
    url_ = url;
    // The child is deleted, not hidden, because paintEvent() draws the letter only while `image_`
    // is null.
    if (url.isEmpty()) {
        delete image_;
        image_ = nullptr;
    } else {
        if (image_ == nullptr) {
            image_ = new platform::ui::NetworkImage(this);
            image_->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        image_->setUrl(QUrl(url));
        image_->show();
    }
    // The widget's fixed size does not change here, so Qt sends no resize event for a new child.
    // The handler ignores its argument, which makes null fine.
    resizeEvent(nullptr);
    update();
}

void AvatarCircle::setFallback(const QString& letter, int pixelSize, QColor color, bool bold) {
    letter_ = letter;
    letterSize_ = pixelSize;
    letterColor_ = color;
    bold_ = bold;
    update();
}

void AvatarCircle::setBackground(QColor color) {
    background_ = color;
    update();
}

void AvatarCircle::setRing(QColor color, int width) {
    ring_ = color;
    ringWidth_ = width;
    setFixedSize(sizeHint());
    resizeEvent(nullptr);
    update();
}

void AvatarCircle::resizeEvent(QResizeEvent*) {
    if (image_ == nullptr) {
        return;
    }
    const QRect inner(ringWidth_, ringWidth_, 2 * radius_, 2 * radius_);
    image_->setGeometry(inner);
    // A mask is in the child's own coordinates, so it starts at 0,0 and not at the ring's offset.
    image_->setMask(QRegion(QRect(QPoint(0, 0), inner.size()), QRegion::Ellipse));
}

void AvatarCircle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (ringWidth_ > 0) {
        painter.setPen(Qt::NoPen);
        // The ring is a full disc; the smaller one painted over it leaves just the rim visible.
        painter.setBrush(ring_);
        painter.drawEllipse(rect());
    }
    const QRectF inner(ringWidth_, ringWidth_, 2 * radius_, 2 * radius_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background_.isValid() ? background_ : palette().color(QPalette::Highlight));
    painter.drawEllipse(inner);
    // The letter is left out as soon as there is a child, whether or not its picture has arrived.
    if (image_ != nullptr) {
        return;
    }
    QFont font = painter.font();
    font.setPixelSize(letterSize_);
    font.setBold(bold_);
    painter.setFont(font);
    painter.setPen(letterColor_);
    painter.drawText(inner, Qt::AlignCenter, letter_);
}

}  // namespace tandrell::shell
