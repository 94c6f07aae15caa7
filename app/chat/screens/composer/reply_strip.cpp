/*
 * Draws the strip for the message being answered and keeps its snippet cut to the width available.
 * setPreview stores the data and runs applyLook, which refreshes the icon, labels and button and
 * then elides the snippet. A resize repeats only the eliding, which works because the stored
 * preview still holds the full text. The painting takes its accent from the same stored preview,
 * so applyLook ends by asking for a repaint.
 */
#include "chat/screens/composer/reply_strip.h"

#include "platform/ui/language_change.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::chat::screens {

namespace {

constexpr int kBarWidth = 4;
constexpr int kIconSize = 20;
constexpr int kRadius = 10;
constexpr int kSnippetLines = 2;

// The text cut to `lines` lines of `width`, the last one ending in an ellipsis when more would follow.
QString elided(const QString& text, const QFont& font, int width, int lines) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString out;
    for (int line = 0; line < lines; ++line) {
        QTextLine next = layout.createLine();
        if (!next.isValid()) {
            break;
        }
        // The width has to be set before textLength is read, because it decides how many
        // characters the line takes.
        next.setLineWidth(width);
        const QString part = text.mid(next.textStart(), next.textLength());
        // Only the last allowed line is elided, and only when characters follow it: with 2 lines
        // and 100 characters, a second line starting at 40 and taking 40 ends at 80, so everything
        // from 40 on is elided to one width.
        if (line == lines - 1 && next.textStart() + next.textLength() < text.size()) {
            out += QFontMetrics(font).elidedText(text.mid(next.textStart()), Qt::ElideRight, width);
        } else {
            // The parts are joined without line breaks; the label's own word wrap splits them
            // again.
            out += part;
        }
    }
    layout.endLayout();
    return out;
}

}  // namespace

ReplyStrip::ReplyStrip(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kBarWidth + 10, 6, 4, 6);
    row->setSpacing(8);
    icon_ = new QLabel(this);
    icon_->setFixedSize(kIconSize, kIconSize);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    sender_ = new QLabel(this);
    QFont bold = sender_->font();
    bold.setWeight(QFont::DemiBold);
    sender_->setFont(bold);
    snippet_ = new QLabel(this);
    snippet_->setWordWrap(true);
    // Ignoring the width hint lets a long snippet shrink with the strip instead of forcing it
    // wider.
    snippet_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(sender_);
    texts->addWidget(snippet_);
    close_ = new QToolButton(this);
    close_->setAutoRaise(true);
    close_->setIconSize(QSize(18, 18));
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(close_, 0, Qt::AlignVCenter);
    connect(close_, &QToolButton::clicked, this, &ReplyStrip::closeClicked);
    // The tooltip is translated text, so a new language runs the look again.
    platform::ui::onLanguageChange(this, [this] { applyLook(); });
}

void ReplyStrip::setPreview(const MessageInputBarReplyPreviewData& preview) {
    preview_ = preview;
    applyLook();
}

void ReplyStrip::applyLook() {
    const shell::AppTheme& theme = shell::AppColorsContext::themeOrLight(this);
    // A preview without a valid colour takes the theme's primary. paintEvent makes the same choice
    // and has to stay in step, or the bar and the icon would differ.
    const QColor accent = preview_.color.isValid() ? preview_.color : theme.colorScheme.primary;
    // Before any reply there is no icon to draw (and no file to open for it).
    icon_->setPixmap(
        preview_.iconPath.isEmpty()
            ? QPixmap()
            : platform::ui::SvgIcon::pixmap(preview_.iconPath, accent, kIconSize, devicePixelRatioF()));
    sender_->setText(preview_.senderLabel);
    sender_->setStyleSheet(QStringLiteral("color: %1;").arg(shell::cssColor(accent)));
    close_->setIcon(platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_close.svg"),
                                                theme.colorScheme.onSurface, 18));
    close_->setToolTip(shell::I18nContextX::t(this, QStringLiteral("cancelReply")));
    elideSnippet();
    update();
}

void ReplyStrip::elideSnippet() {
    // The floor of 40 px keeps some room for text while the label is still very narrow.
    const int width = std::max(40, snippet_->width());
    snippet_->setText(elided(preview_.snippet, snippet_->font(), width, kSnippetLines));
}

void ReplyStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideSnippet();
}

void ReplyStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const shell::AppTheme& theme = shell::AppColorsContext::themeOrLight(this);
    const QColor accent = preview_.color.isValid() ? preview_.color : theme.colorScheme.primary;
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    QColor fill = accent;
    fill.setAlphaF(0.10);
    painter.fillPath(box, fill);
    painter.save();
    // The clip makes the bar follow the box's rounded corners.
    painter.setClipPath(box);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Right to left, a strip 300 px wide has its bar from x 296.
    painter.fillRect(QRect(rtl ? width() - kBarWidth : 0, 0, kBarWidth, height()), accent);
    painter.restore();
}

}  // namespace tandrell::chat::screens
