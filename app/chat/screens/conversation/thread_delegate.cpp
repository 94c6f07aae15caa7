/*
 * Gives the item view its row sizes and draws its rows from layouts cached in the view, keeping no
 * row data here. A size may rest on a height known from another width; painting makes the exact
 * layout, which also stores the exact height, and queues a size change when the two differ. The
 * next size request at that width then finds the stored height.
 */
#include "chat/screens/conversation/thread_delegate.h"

#include "chat/screens/conversation/thread_view.h"

#include <QtCore/QPersistentModelIndex>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

#include <cmath>

namespace tandrell::chat::screens {

ThreadDelegate::ThreadDelegate(ThreadView& view) : QAbstractItemDelegate(&view), view_(view) {}

QSize ThreadDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const ThreadRow& row = view_.threadModel().row(index.row());
    const auto width = view_.width();
    const auto height =
        view_.layouts().height(row, view_.threadModel().state(), view_.viewState(row.key), width);
    return {int(width.available), height.pixels};
}

void ThreadDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const ThreadRow& row = view_.threadModel().row(index.row());
    const auto width = view_.width();
    int height = option.rect.height();
    painter->save();
    painter->translate(option.rect.topLeft());
    if (row.message) {
        const BubbleLayout* layout =
            view_.layouts().layout(row, view_.threadModel().state(), view_.viewState(row.key), width);
        paintBubble(*painter, *layout, view_.paintContext(row));
        // Rounded just as the cache rounds the height it stores: 61.4 gives 61 in both. Another
        // rounding here could ask for a new size at every paint.
        height = int(std::lround(layout->height));
    } else if (const TypingLayout* typing = view_.layouts().typing(row, width)) {
        paintTyping(*painter, *typing);
        height = int(typing->height);
    }
    painter->restore();
    // The row was placed with a height from another width: now that it is laid out, place it anew.
    if (height != option.rect.height())
        resize(index);
}

void ThreadDelegate::resize(const QModelIndex& index) const {
    auto* self = const_cast<ThreadDelegate*>(this);
    // Queued, so the view does not lay out its rows in the middle of painting them. The persistent
    // index follows the row if others come or go before the call runs.
    QMetaObject::invokeMethod(
        self,
        [self, row = QPersistentModelIndex(index)] {
            if (row.isValid())
                Q_EMIT self->sizeHintChanged(row);
        },
        Qt::QueuedConnection);
}

}  // namespace tandrell::chat::screens
