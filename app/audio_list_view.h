#pragma once

// The audio list on screen: a report view with a tick box per row over the core list.

#include <QAbstractTableModel>
#include <QIcon>
#include <QItemSelectionModel>
#include <QStringList>
#include <QTreeView>
#include <string>
#include <vector>

class AudioList;

// An icon drawn from an SVG picture at `size` pixels, sharp on high-density screens too.
QIcon renderedIcon(const QString& file, int size);

// Rows appended to the core list appear after sync(); removals go through the model.
class AudioListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit AudioListModel(AudioList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Shows the rows appended to the core list since the last call.
    void sync();
    // Shows the tick states after the core list changed them.
    void refreshTicks();
    // Shows every cell again (a batch marked its failed rows).
    void refreshRows();
    // Removes the selected rows from the core list.
    void deleteSelected();
    // The core list's commands act on its rows' selection flags: keep them equal to the view's.
    void mirrorSelection(const QItemSelectionModel& selection);

    // The small image of each image index: one per type, then the CUE track image.
    static const std::vector<QIcon>& typeIcons();
    // The small image of a row whose conversion failed.
    static const QIcon& failedIcon();

private:
    AudioList& list_;
    int shown_ = 0;  // the rows the view knows of
};

class AudioListView : public QTreeView {
    Q_OBJECT
public:
    explicit AudioListView(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;

    // Widens the file name column to the names it shows, taking the room from the path column
    // (which keeps a little); it never narrows it.
    void fitNameColumn();
    // The widths of the columns before the path column, as "150,80,80,60"; setting a text that
    // is not such a list keeps the widths as they are.
    std::string columnWidths() const;
    void setColumnWidths(const std::string& widths);

signals:
    // A mouse click anywhere on the list, after any tick box it hit has changed.
    void listClicked();
    // Local files dropped on the list, in the order received.
    void filesDropped(const QStringList& paths);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Shift+F10 asks for the pop-up menu as the Menu key does.
    void keyPressEvent(QKeyEvent* event) override;
    // A cell cut off by its column shows its whole text as a tooltip.
    bool viewportEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void mirrorSelection();
};
