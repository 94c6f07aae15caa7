#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

namespace platform::ui {

// One row of an anchored menu, or a divider line between rows.
struct MenuEntry {
    QString value;  // what the menu gives back when this row is chosen
    QString label;
    QIcon icon;
    bool destructive = false;  // label and icon in the look's destructive colour
    bool divider = false;

    static MenuEntry row(QString value, QString label, QIcon icon = {}, bool destructive = false);
    static MenuEntry separator();
};

// Colours and sizes of a menu; the screens fill it from their theme.
struct MenuLook {
    QColor background = Qt::white;
    QColor text = QColor::fromRgba(0xDE000000);
    QColor icon = QColor::fromRgba(0x8A000000);
    QColor destructive = QColor::fromRgba(0xFFB3261E);
    QColor divider = QColor::fromRgba(0x1F000000);
    QColor highlight = QColor::fromRgba(0x14000000);
    int cornerRadius = 8;
    int rowHeight = 40;
    int minWidth = 160;
    int iconSize = 20;
    int fontPixelSize = 14;
    int verticalPadding = 8;
    int horizontalPadding = 12;

    // Text, background and highlight from a widget palette; the destructive colour stays.
    static MenuLook fromPalette(const QPalette& palette);
};

// A popup menu inside a window: a card placed against an anchor rectangle (window coordinates) over a
// transparent catcher that closes it on a click outside. Rows react to the pointer and to the keyboard
// (Up/Down/Home/End move, Return/Enter/Space choose, Escape closes). `finished` is emitted exactly once,
// with the chosen row's value or an empty text when dismissed, and the menu then deletes itself; a
// receiver connected with its own context object hears nothing once it is gone. One menu per window:
// opening another dismisses the first.
class AnchoredMenu : public QWidget {
    Q_OBJECT
public:
    // Room kept between the card and the window's edges.
    static constexpr int kEdgeMargin = 8;

    // Rows, opened against `anchor` in the coordinates of `context`'s window.
    static AnchoredMenu* open(QWidget* context, QRect anchor, QList<MenuEntry> entries, MenuLook look = {});
    // Rows at a global point (a 1 by 1 anchor centred on it).
    static AnchoredMenu* openAt(QWidget* context, QPoint globalPoint, QList<MenuEntry> entries,
                                MenuLook look = {});
    // Rows hanging from the bottom edge of `anchor`, aligned with its start edge.
    static AnchoredMenu* openUnder(QWidget* anchor, QList<MenuEntry> entries, MenuLook look = {});
    // Any content in the card (it becomes the card's child); the content closes the menu with `close`.
    static AnchoredMenu* openContent(QWidget* context, QRect anchor, QWidget* content, MenuLook look = {});

    // The anchor rectangle of a global point in `context`'s window.
    static QRect anchorAtGlobal(const QWidget* context, QPoint globalPoint);
    // Where a card of `card` size goes for `anchor` in a window of `window` size: its start edge on the
    // anchor's start edge, or its end edge on the anchor's end edge when the anchor is nearer the far side;
    // its top on the anchor's top; then kept kEdgeMargin inside the window.
    static QPoint placement(QRect anchor, QSize card, QSize window, Qt::LayoutDirection direction);

    // The menu open in `context`'s window, none when there is none.
    static AnchoredMenu* current(const QWidget* context);

    // Closes with `value` (empty: dismissed).
    void close(const QString& value = {});

    const QList<MenuEntry>& entries() const { return entries_; }
    const MenuLook& look() const { return look_; }
    QWidget* card() const { return card_; }
    // The row's rectangle in the card's coordinates (empty for an index outside the rows).
    QRect rowRect(int index) const;
    int highlighted() const { return highlighted_; }
    // The colour a row's label and icon are drawn in.
    QColor rowColor(int index) const;

Q_SIGNALS:
    void finished(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    AnchoredMenu(QWidget* window, QRect anchor, MenuLook look);
    static AnchoredMenu* create(QWidget* context, QRect anchor, MenuLook look);
    void setRows(QList<MenuEntry> entries);
    void setContent(QWidget* content);
    void place();
    void moveHighlight(int step);
    void highlightEdge(bool first);
    int rowAt(QPoint cardPoint) const;
    void paintCard();
    QSize rowsSize() const;

    QPointer<QWidget> window_;
    QRect anchor_;
    MenuLook look_;
    QList<MenuEntry> entries_;
    QWidget* card_;
    QWidget* content_ = nullptr;
    int highlighted_ = -1;
    int pressedRow_ = -1;
    bool done_ = false;
};

}  // namespace platform::ui
