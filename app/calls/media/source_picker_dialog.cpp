/*
 * Shows the user the desktop's screens and windows as thumbnails and returns the one chosen, or
 * none. The static entry point gathers the sources, opens the dialog without blocking and suspends
 * its coroutine until the dialog finishes. Each tile carries its source's index in the vector held
 * by the dialog, so a highlighted tile leads back to its source. Row and tab changes only refresh
 * the Share button; the choice itself is fixed at accept.
 */
#include "calls/media/source_picker_dialog.h"

#include "platform/rtc/desktop_source_enumerator.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include <QCoroSignal>

namespace tandrell::calls {

using platform::rtc::DesktopSource;
using platform::rtc::DesktopSourceEnumerator;

namespace {

constexpr QSize kTileIcon{192, 108};
// Item data role that holds a tile's index into its source vector.
constexpr int kIndexRole = Qt::UserRole + 1;

}  // namespace

SourcePickerDialog::SourcePickerDialog(std::vector<DesktopSource> screens, std::vector<DesktopSource> windows,
                                       QWidget* parent)
    : QDialog(parent), screens_(std::move(screens)), windows_(std::move(windows)) {
    setObjectName(QStringLiteral("sourcePicker"));
    setWindowTitle(QStringLiteral("Choose what to share"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Choose what to share"), this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);

    tabs_ = new QTabWidget(this);
    // The lists are built from the members, because the constructor's parameters have been moved
    // from.
    screenList_ = makeList(screens_, QStringLiteral("No screens available"));
    windowList_ = makeList(windows_, QStringLiteral("No windows available"));
    // The tab takes the page around the list, which also holds the label shown in place of an
    // empty list.
    tabs_->addTab(screenList_->parentWidget(), QStringLiteral("Entire Screen"));
    tabs_->addTab(windowList_->parentWidget(), QStringLiteral("Window"));
    layout->addWidget(tabs_, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    share_ = buttons->addButton(QStringLiteral("Share"), QDialogButtonBox::AcceptRole);
    share_->setObjectName(QStringLiteral("share"));
    share_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &SourcePickerDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SourcePickerDialog::reject);
    layout->addWidget(buttons);

    if (!screens_.empty()) {
        screenList_->setCurrentRow(primaryScreen(screens_));
    }
    // Choosing in one tab clears the other, so "Share" always means what is highlighted in the shown tab.
    connect(screenList_, &QListWidget::currentRowChanged, this, [this] { updateShare(); });
    connect(windowList_, &QListWidget::currentRowChanged, this, [this] { updateShare(); });
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { updateShare(); });
    // The preselection was made before the signals were connected, so the button's first state is
    // set here.
    updateShare();
    resize(720, 480);
}

QListWidget* SourcePickerDialog::makeList(const std::vector<DesktopSource>& sources,
                                          const QString& emptyText) {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* list = new QListWidget(page);
    list->setViewMode(QListView::IconMode);
    list->setIconSize(kTileIcon);
    // Each cell is 232 by 156 pixels, which leaves 48 below the icon's height for the name.
    list->setGridSize(kTileIcon + QSize(40, 48));
    list->setResizeMode(QListView::Adjust);
    list->setMovement(QListView::Static);
    list->setWordWrap(true);
    list->setUniformItemSizes(true);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const DesktopSource& source = sources[i];
        QPixmap thumbnail = QPixmap::fromImage(source.thumbnail);
        // A source without a thumbnail gets a gray tile of the same size, so the grid stays even.
        if (thumbnail.isNull()) {
            thumbnail = QPixmap(kTileIcon);
            thumbnail.fill(Qt::darkGray);
        }
        // Passing the list as parent appends the item and gives the list ownership of it.
        auto* item = new QListWidgetItem(QIcon(thumbnail), source.name, list);
        item->setData(kIndexRole, static_cast<int>(i));
        item->setToolTip(source.name);
    }
    auto* empty = new QLabel(emptyText, page);
    empty->setAlignment(Qt::AlignCenter);
    empty->setObjectName(QStringLiteral("emptyText"));
    list->setVisible(!sources.empty());
    empty->setVisible(sources.empty());
    layout->addWidget(list);
    layout->addWidget(empty);
    return list;
}

std::optional<DesktopSource> SourcePickerDialog::selected() const {
    const bool onScreens = tabs_->currentIndex() == 0;
    QListWidget* list = onScreens ? screenList_ : windowList_;
    const std::vector<DesktopSource>& sources = onScreens ? screens_ : windows_;
    const QListWidgetItem* item = list->currentItem();
    // A current item need not be selected, so both are checked before it counts as highlighted.
    if (!item || !item->isSelected()) {
        return std::nullopt;
    }
    const int index = item->data(kIndexRole).toInt();
    if (index < 0 || index >= static_cast<int>(sources.size())) {
        return std::nullopt;
    }
    return sources[static_cast<std::size_t>(index)];
}

void SourcePickerDialog::updateShare() {
    share_->setEnabled(selected().has_value());
}

void SourcePickerDialog::accept() {
    // Selection is read again here, and without one the dialog stays open. The choice must be
    // stored before the base call, which emits the signal that pick() awaits.
    chosen_ = selected();
    if (!chosen_) {
        return;
    }
    QDialog::accept();
}

int SourcePickerDialog::primaryScreen(const std::vector<DesktopSource>& screens) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect primaryGeometry = primary ? primary->geometry() : QRect();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        // An exact geometry match with Qt's primary screen wins over position: with the primary at
        // x 1920 listed second, this gives 1, although the first screen sits at the origin.
        if (!primaryGeometry.isNull() && screens[i].geometry == primaryGeometry) {
            return static_cast<int>(i);
        }
    }
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (screens[i].geometry.topLeft() == QPoint(0, 0)) {
            return static_cast<int>(i);
        }
    }
    // An empty list also gives 0, so callers must check for emptiness before using the index.
    return 0;
}

QCoro::Task<std::optional<DesktopSource>> SourcePickerDialog::pick() {
    const DesktopSourceEnumerator enumerator;
    // The active window owns the dialog and may delete it during the wait, hence the guarded
    // pointer and the check after resuming.
    QPointer<SourcePickerDialog> dialog =
        new SourcePickerDialog(enumerator.screens(), enumerator.windows(), QApplication::activeWindow());
    // The dialog must outlive its closing, since its result and choice are read afterwards.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    QCoro::Task<int> finishing = qCoro(dialog.data(), &QDialog::finished);
    co_await finishing;
    if (!dialog) {
        co_return std::nullopt;
    }
    const std::optional<DesktopSource> chosen =
        dialog->result() == QDialog::Accepted ? dialog->chosen() : std::nullopt;
    // Deletion is deferred because this code may be running inside the dialog's own signal.
    dialog->deleteLater();
    co_return chosen;
}

}  // namespace tandrell::calls
