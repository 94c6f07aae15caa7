#pragma once

#include <QtWidgets/QAbstractItemDelegate>

namespace tandrell::chat::screens {

class ThreadView;

// Sizes and paints the thread's rows from their cached layouts; no widget per row. A row shown at a height
// taken from another width is laid out when painted and asks for a new size when its height differs.
class ThreadDelegate : public QAbstractItemDelegate {
public:
    explicit ThreadDelegate(ThreadView& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Asks the view for a new size of the row, after the current paint.
    void resize(const QModelIndex& index) const;

private:
    ThreadView& view_;
};

}  // namespace tandrell::chat::screens
