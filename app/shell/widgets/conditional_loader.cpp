/*
 * Keeps a label and a centred spinner as two pages of one stack and switches between them.
 */
#include "shell/widgets/conditional_loader.h"

#include "platform/ui/circular_spinner.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QStackedLayout>

namespace tandrell::shell {

ConditionalLoader::ConditionalLoader(QWidget* child, bool isLoading, QWidget* parent)
    : QWidget(parent), child_(child) {
    // Clicks pass through to the widget beneath, so a button keeps working under its label.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    // The stack's size hint covers both pages, so switching them does not change it.
    stack_->addWidget(child);
    spinnerBox_ = new QWidget(this);
    auto* centre = new QHBoxLayout(spinnerBox_);
    centre->setContentsMargins(0, 0, 0, 0);
    spinner_ = new platform::ui::CircularSpinner(Qt::white, kStrokeWidth, kSpinnerSize, spinnerBox_);
    centre->addWidget(spinner_, 0, Qt::AlignCenter);
    stack_->addWidget(spinnerBox_);
    setLoading(isLoading);
}

void ConditionalLoader::setLoading(bool isLoading) {
    isLoading_ = isLoading;
    stack_->setCurrentWidget(isLoading ? spinnerBox_ : child_);
}

}  // namespace tandrell::shell
