/*
 * Shows the core AudioList in a report view with a tick box on each row. AudioListModel reads rows
 * straight from the list by index but exposes only shown_ of them. The core may append rows
 * freely, and the view learns of them when sync() is called; removals go through deleteSelected or
 * a full reset. On every selection change and model reset, the view copies its selection back into
 * each row's selected flag, because the core's commands read those flags. The view also stores and
 * restores column widths, takes drops of local files, opens the context menu from the keyboard and
 * shows tooltips for clipped cells.
 */
#include "app/audio_list_view.h"

#include <QColor>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <array>
#include <vector>

#include "list/audio_list.h"
#include "readers/format_table.h"

namespace {

// Translated only when asked for: headerData looks each header up under the "AudioListModel"
// context.
const std::array<const char*, 5> kHeaders = {
    QT_TRANSLATE_NOOP("AudioListModel", "文件名"), QT_TRANSLATE_NOOP("AudioListModel", "长度"),
    QT_TRANSLATE_NOOP("AudioListModel", "大小"), QT_TRANSLATE_NOOP("AudioListModel", "类型"),
    QT_TRANSLATE_NOOP("AudioListModel", "路径")};
// 0 keeps the header's default width. The last column stretches to the window's edge (250 at
// the window's first size); a set width would keep it from shrinking when the window does.
const std::array<int, 5> kWidths = {150, 80, 80, 0, 0};
// What the path column keeps when the name column widens; what a stored width may be.
constexpr int kLeastPathWidth = 120;
// These bound each width that setColumnWidths reads back; a single value outside 8..4000 rejects
// the whole text.
constexpr int kLeastColumnWidth = 8;
constexpr int kMostColumnWidth = 4000;

// Only URL drags that can be copied or linked are taken; a move-only drag or one carrying plain
// text is refused.
bool acceptsDrop(const QDropEvent* event) {
    return event->mimeData()->hasUrls() &&
           (event->possibleActions() & (Qt::CopyAction | Qt::LinkAction));
}

// Copy is chosen whenever the source offers it, otherwise link; acceptsDrop has already ensured
// that one of the two is possible.
void chooseDropAction(QDropEvent* event) {
    event->setDropAction(event->possibleActions() & Qt::CopyAction ? Qt::CopyAction
                                                                   : Qt::LinkAction);
    event->accept();
}

}  // namespace

// shown_ starts at the list's current size, so rows present before construction are visible
// without a sync().
AudioListModel::AudioListModel(AudioList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list), shown_(static_cast<int>(list.size())) {}

int AudioListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invalid root index has children.
    return parent.isValid() ? 0 : shown_;
}

int AudioListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kHeaders.size());
}

QVariant AudioListModel::data(const QModelIndex& index, int role) const {
    // Rows beyond shown_ exist in the core but have not been announced to the view yet, so they
    // yield nothing.
    if (!index.isValid() || index.row() >= shown_) return {};
    const AudioListRow& row = list_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        // The pointer order must match kHeaders column for column, since the column number indexes
        // this array directly.
        const std::string* texts[] = {&row.fileName, &row.lengthText, &row.sizeText, &row.typeText,
                                      &row.folder};
        return QString::fromStdString(*texts[index.column()]);
    }
    // A row whose conversion failed says so in red, with the reason as its tooltip.
    if (!row.failure.empty()) {
        if (role == Qt::ToolTipRole)
            return QString::fromStdString(renderLines(row.failure, frontEndLanguage()));
        if (role == Qt::ForegroundRole) return QColor(0xc0, 0x10, 0x10);
    }
    // Tick boxes and icons exist only in the first column.
    if (index.column() != 0) return {};
    if (role == Qt::CheckStateRole) return row.ticked ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DecorationRole) {
        // A failed row's icon replaces its type icon.
        if (!row.failure.empty()) return failedIcon();
        const auto& icons = typeIcons();
        // An imageIndex outside the icon table, such as -1, leaves the cell without an icon
        // instead of reading out of range.
        if (row.imageIndex >= 0 && row.imageIndex < static_cast<int>(icons.size()))
            return icons[static_cast<std::size_t>(row.imageIndex)];
    }
    return {};
}

bool AudioListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the tick box is editable; the view has no edit triggers, so a click on the check box is
    // what reaches here.
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
    list_[static_cast<std::size_t>(index.row())].ticked =
        value.value<Qt::CheckState>() == Qt::Checked;
    // Naming only the check-state role lets the view repaint the box without fetching the text
    // again.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags AudioListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    auto f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only column 0 is user-checkable, which matches data() returning a check state only there.
    return index.column() == 0 ? f | Qt::ItemIsUserCheckable : f;
}

QVariant AudioListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= static_cast<int>(kHeaders.size())) return {};
    return QCoreApplication::translate("AudioListModel",
                                       kHeaders[static_cast<std::size_t>(section)]);
}

void AudioListModel::sync() {
    int size = static_cast<int>(list_.size());
    // This model cannot tell which rows went, so it resets. For example, shown_ 5 with a list size
    // of 3 resets the view to 3 rows.
    if (size < shown_) {
        // Only this model removes rows; anything else shrinking the list gets a full reset.
        beginResetModel();
        shown_ = size;
        endResetModel();
    } else if (size > shown_) {
        // Appended rows are announced as an insert at the end, so the view keeps its selection and
        // scroll position: shown_ 3 with size 5 announces rows 3 to 4.
        beginInsertRows({}, shown_, size - 1);
        shown_ = size;
        endInsertRows();
    }
}

// The guard covers the empty list, where index(-1, 0) would be invalid.
void AudioListModel::refreshTicks() {
    if (shown_ > 0) emit dataChanged(index(0, 0), index(shown_ - 1, 0), {Qt::CheckStateRole});
}

void AudioListModel::refreshRows() {
    // Every column is included because failure colouring and tooltips span the whole row.
    if (shown_ > 0) emit dataChanged(index(0, 0), index(shown_ - 1, columnCount() - 1));
}

const QIcon& AudioListModel::failedIcon() {
    // A function-local static, built once on first use, when the application and its resources
    // already exist.
    static const QIcon icon = renderedIcon(QStringLiteral(":/icons/failed.svg"), 16);
    return icon;
}

void AudioListModel::deleteSelected() {
    // A reset rather than row removals, because the selected rows may be scattered. The view drops
    // its selection, and its modelReset connection then mirrors the empty selection back into the
    // rows.
    beginResetModel();
    list_.deleteSelected();
    shown_ = static_cast<int>(list_.size());
    endResetModel();
}

void AudioListModel::mirrorSelection(const QItemSelectionModel& selection) {
    // Writes every shown row's flag, true or false, so no flag from an earlier selection survives;
    // the invalid parent asks about top-level rows.
    for (int row = 0; row < shown_; ++row)
        list_[static_cast<std::size_t>(row)].selected = selection.isRowSelected(row, {});
}

const std::vector<QIcon>& AudioListModel::typeIcons() {
    // Built once in the order of typeIconNames, so a row's imageIndex indexes this vector
    // directly.
    static const std::vector<QIcon> icons = [] {
        std::vector<QIcon> result;
        for (std::string_view name : typeIconNames())
            result.push_back(renderedIcon(QStringLiteral(":/icons/types/%1.svg")
                                              .arg(QString::fromUtf8(name.data(), name.size())),
                                          16));
        return result;
    }();
    return icons;
}

AudioListView::AudioListView(QWidget* parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("audiolist"));
    // A list look on a tree view: no root decoration or expansion, whole-row selection and no
    // in-place editing.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    // Drops are accepted, but the view never starts drags of its own rows.
    setDragDropMode(QAbstractItemView::DropOnly);
    // With a custom policy the view emits customContextMenuRequested, which keyPressEvent also
    // emits for Shift+F10.
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
}

// The header has no sections until the base class installs the model. Each setModel also brings a
// new selection model, so the selection connection is made again each time.
void AudioListView::setModel(QAbstractItemModel* model) {
    QTreeView::setModel(model);
    // Zero entries keep the header's default width, which leaves the last column free to stretch.
    for (std::size_t i = 0; i < kWidths.size(); ++i)
        if (kWidths[i] > 0) header()->resizeSection(static_cast<int>(i), kWidths[i]);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AudioListView::mirrorSelection);
    connect(model, &QAbstractItemModel::modelReset, this, &AudioListView::mirrorSelection);
}

void AudioListView::fitNameColumn() {
    // With no rows, sizeHintForColumn has nothing to measure, so the column keeps its width.
    if (!model() || model()->rowCount() == 0) return;
    int others = 0;
    // Sums the middle columns, skipping the name column and the last (path) column.
    for (int column = 1; column + 1 < header()->count(); ++column)
        others += header()->sectionSize(column);
    // room is the width the name column may take while the path column keeps 120 pixels: a
    // 700-pixel viewport with 80, 80 and 100 in the middle gives 700 - 260 - 120 = 320.
    const int room = viewport()->width() - others - kLeastPathWidth;
    const int wanted = sizeHintForColumn(0);
    const int current = header()->sectionSize(0);
    // Widens only, to the smaller of wanted and room, and does nothing when the column is already
    // at least as wide as either.
    if (wanted > current && room > current) header()->resizeSection(0, std::min(wanted, room));
}

std::string AudioListView::columnWidths() const {
    std::string text;
    // The stretching last column is left out, since its width follows the window.
    for (int column = 0; column + 1 < header()->count(); ++column)
        text += (column ? "," : "") + std::to_string(header()->sectionSize(column));
    return text;
}

void AudioListView::setColumnWidths(const std::string& widths) {
    const QStringList pieces = QString::fromStdString(widths).split(QLatin1Char(','));
    // A count mismatch leaves every width unchanged.
    if (pieces.size() != header()->count() - 1) return;
    std::vector<int> sizes;
    for (const QString& piece : pieces) {
        bool ok = false;
        const int width = piece.trimmed().toInt(&ok);
        // One bad piece returns before any column is resized, so the widths are applied all or
        // nothing.
        if (!ok || width < kLeastColumnWidth || width > kMostColumnWidth) return;
        sizes.push_back(width);
    }
    for (std::size_t i = 0; i < sizes.size(); ++i)
        header()->resizeSection(static_cast<int>(i), sizes[i]);
}

void AudioListView::mirrorSelection() {
    // The cast fails for any other model, which has no row flags to update.
    if (auto* listModel = qobject_cast<AudioListModel*>(model()))
        listModel->mirrorSelection(*selectionModel());
}

void AudioListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    // Emitted after the base class has handled the release, so a tick box toggled by this click
    // has already changed.
    emit listClicked();
}

void AudioListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        QModelIndex current = currentIndex();
        // With no current row, the menu is asked for at (0, 0).
        QPoint at = current.isValid() ? visualRect(current).center() : QPoint(0, 0);
        emit customContextMenuRequested(at);
        // Accepting keeps the base class from handling Shift+F10 as an ordinary key.
        return event->accept();
    }
    QTreeView::keyPressEvent(event);
}

bool AudioListView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QTreeView::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    QModelIndex index = indexAt(help->pos());
    // A failure reason comes first and shows even when the cell's text fits.
    const QString reason = index.data(Qt::ToolTipRole).toString();
    if (!reason.isEmpty()) {
        QToolTip::showText(help->globalPos(), reason, viewport(), visualRect(index));
        return true;
    }
    QString text = index.data(Qt::DisplayRole).toString();
    // An empty cell, or a point below the last row, hides any tooltip left over from a previous
    // cell.
    if (!index.isValid() || text.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QRect cell = visualRect(index);
    option.rect = cell;
    // The delegate's size hint is the width the text needs. A 150-pixel cell whose text needs 210
    // gets the tooltip; one that fits gets none.
    if (itemDelegateForIndex(index)->sizeHint(option, index).width() > cell.width())
        QToolTip::showText(help->globalPos(), text, viewport(), cell);
    else
        QToolTip::hideText();
    // Tooltip events are always consumed here, so the base class does not show a second tooltip.
    return true;
}

void AudioListView::dragEnterEvent(QDragEnterEvent* event) {
    // Enter and move run the same check, so the drop is accepted or refused from the moment the
    // drag arrives.
    dragMoveEvent(event);
}

void AudioListView::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptsDrop(event))
        chooseDropAction(event);
    else
        event->ignore();
}

void AudioListView::dropEvent(QDropEvent* event) {
    // Non-local URLs are skipped silently; filesDropped is emitted even when none of the dropped
    // URLs was a local file.
    if (!acceptsDrop(event)) return event->ignore();
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    chooseDropAction(event);
    emit filesDropped(paths);
}

QIcon renderedIcon(const QString& file, int size) {
    // Each pixmap receives the whole picture scaled to fit. For size 16 these are 16 and 32
    // pixels, tagged with pixel ratios 1 and 2, so the icon picks the sharper one on high-density
    // screens.
    QSvgRenderer renderer(file);
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // The painter must finish before the pixmap is retagged and copied into the icon.
        painter.end();
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}
