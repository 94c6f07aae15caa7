/*
 * Turns typing into delayed search requests and displays the hits the engine reports. An edit
 * passes through onEdited and the timer and leaves as searchRequested; the outcome returns through
 * render, which stores the hit count that governs the counter, the arrows and the Return key. The
 * bar neither searches nor moves the current hit, it only asks. Render leaves the field's text
 * alone, so a state arriving while the user types does not disturb it.
 */
#include "chat/screens/header/search_app_bar.h"

#include "chat/screens/header/header_style.h"
#include "platform/ui/circular_spinner.h"
#include "platform/ui/language_change.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace tandrell::chat::screens {

// The index counts from zero and the display from one: index 0 with 12 hits reads "1 of 12" in
// English.
QString searchCounterText(std::int64_t index, std::size_t count, const Translate& translate) {
    return QStringLiteral("%1 %2 %3").arg(index + 1).arg(translate(QStringLiteral("of"))).arg(count);
}

SearchAppBar::SearchAppBar(std::chrono::milliseconds debounce, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SearchAppBar"));
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 6, 8, 6);
    row->setSpacing(4);
    back_ = headerButton(QStringLiteral("closeSearch"), this);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setFrame(false);
    keepAtReadingStart(field_);
    spinner_ = new platform::ui::CircularSpinner(Qt::white, 2.0, 16, this);
    spinner_->hide();
    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("searchCounter"));
    up_ = headerButton(QStringLiteral("previousHit"), this);
    down_ = headerButton(QStringLiteral("nextHit"), this);
    row->addWidget(back_);
    row->addWidget(field_, 1);
    row->addWidget(spinner_);
    row->addWidget(counter_);
    row->addWidget(up_);
    row->addWidget(down_);

    // Fires once per start, so a pause in typing yields one request and not a repeating one.
    debounce_.setSingleShot(true);
    debounce_.setInterval(debounce);
    connect(&debounce_, &QTimer::timeout, this, [this] { Q_EMIT searchRequested(pendingText_); });
    // textEdited reports the user's edits only. With textChanged, the clear() in reset would count
    // as an edit and send an empty search.
    connect(field_, &QLineEdit::textEdited, this, &SearchAppBar::onEdited);
    // Return steps to the next hit, and only when there are hits. It does not hurry a search still
    // waiting on the timer.
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (shownHits_ > 0) {
            Q_EMIT nextRequested();
        }
    });
    connect(back_, &QToolButton::clicked, this, &SearchAppBar::closeRequested);
    connect(up_, &QToolButton::clicked, this, &SearchAppBar::previousRequested);
    connect(down_, &QToolButton::clicked, this, &SearchAppBar::nextRequested);
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
}

void SearchAppBar::retranslate() {
    field_->setPlaceholderText(shell::I18nContextX::t(this, QStringLiteral("searchMessages")));
}

// Each edit starts the wait anew. With a delay of 350 ms, edits at 0, 100 and 200 ms lead to a
// single request at 550 ms, carrying the last text.
void SearchAppBar::onEdited(const QString& text) {
    debounce_.stop();
    // Blank text clears the search at once, without the delay. The timer is already stopped, so an
    // earlier text cannot be requested after the clearing.
    if (text.trimmed().isEmpty()) {
        Q_EMIT searchRequested(QString());
        return;
    }
    // Stored as typed: the trimming above only decides whether the text is blank.
    pendingText_ = text;
    debounce_.start();
}

// Stopping the timer keeps a text typed just before from being searched for after the reset.
// Clearing the field emits no request.
void SearchAppBar::reset() {
    debounce_.stop();
    field_->clear();
}

void SearchAppBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Done at each showing, so the user can type straight away whenever the search opens.
    field_->setFocus(Qt::OtherFocusReason);
}

void SearchAppBar::render(const ChatState& state) {
    const HeaderColors colors = HeaderColors::of(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colors.background);
    palette.setColor(QPalette::WindowText, colors.foreground);
    setPalette(palette);
    // Starts from the field's own palette, so only the three roles set here change.
    QPalette fieldPalette = field_->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, colors.foreground);
    QColor hint = colors.foreground;
    // Makes the placeholder fainter than typed text, which has the full foreground colour.
    hint.setAlphaF(0.6);
    fieldPalette.setColor(QPalette::PlaceholderText, hint);
    field_->setPalette(fieldPalette);
    // The theme's style sheet colours labels and fields; the header's own colours go over it. Made again
    // only for a new colour: each state of the engine renders.
    if (colors.foreground != styledFor_) {
        styledFor_ = colors.foreground;
        const QString textColor = shell::cssColor(colors.foreground);
        counter_->setStyleSheet(QStringLiteral("color: %1;").arg(textColor));
        field_->setStyleSheet(
            QStringLiteral("QLineEdit { color: %1; background: transparent; border: none; }").arg(textColor));
        for (QToolButton* button : {back_, up_, down_}) styleHeaderButton(button, colors.foreground);
        // Unlike the two plain icons below, this arrow also turns when the reading direction
        // changes.
        setBackArrow(back_, colors.foreground);
        up_->setIcon(headerIcon("filled_keyboard_arrow_up", colors.foreground));
        down_->setIcon(headerIcon("filled_keyboard_arrow_down", colors.foreground));
    }
    spinner_->setColor(colors.foreground);

    // Kept as a member because the Return handler needs the count between renders.
    shownHits_ = state.messageSearchResults.size();
    spinner_->setVisible(state.messageSearchLoading);
    counter_->setVisible(shownHits_ > 0);
    // Without hits the index points at nothing, so the counter is hidden and its old text stays
    // unseen until the next hits replace it.
    if (shownHits_ > 0) {
        const Translate translate = [this](const QString& key) {
            return shell::I18nContextX::t(this, key);
        };
        counter_->setText(searchCounterText(state.messageSearchCurrentIndex, shownHits_, translate));
    }
    // The arrows depend only on there being hits, not on the position: they stay enabled at the
    // first and last hit, and what a step does there is decided outside the bar.
    up_->setEnabled(shownHits_ > 0);
    down_->setEnabled(shownHits_ > 0);
}

}  // namespace tandrell::chat::screens
