#pragma once

#include "SelectionRecords.h"
#include "Thumbnails.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTimer;

// The grid's photos: the thumbnail (a grey tile while it is being made,
// "无法打开" with the name when the photo cannot be decoded), the name and
// the marks. With the filter on, only the marked photos.
class SelectionGridModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit SelectionGridModel(SelectionRecords &records, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void reset();
    void setMarkedOnly(bool on);
    bool markedOnly() const { return m_markedOnly; }
    // The photo of a row, and the row of a photo (-1 when filtered out).
    const SelectionPhoto &photo(int row) const;
    int rowOf(qint64 photoId) const;
    void photoChanged(qint64 photoId);
    void setThumbnail(qint64 photoId, const QImage &thumbnail);
    bool unreadable(qint64 photoId) const { return m_unreadable.contains(photoId); }
    bool hasThumbnail(qint64 photoId) const { return m_thumbnails.contains(photoId) || m_unreadable.contains(photoId); }

    static QString marksText(const SelectionPhoto &p, const QHash<int, QString> &productNames);
    void setProductNames(const QHash<int, QString> &names) { m_productNames = names; }

private:
    SelectionRecords &m_records;
    QList<int> m_rows; // indexes into the records' photos
    bool m_markedOnly = false;
    QHash<qint64, QImage> m_thumbnails;
    QSet<qint64> m_unreadable;
    QHash<int, QString> m_productNames;
};

// The full-screen view: one photo fitted to the screen, or at 100 %, or two
// side by side. Only paints what it is given.
class PhotoView : public QWidget
{
    Q_OBJECT
public:
    explicit PhotoView(QWidget *parent = nullptr);
    void setPhotos(const QImage &left, const QString &leftCaption, const QImage &right = {}, const QString &rightCaption = {});
    void setZoomed(bool zoomed) { m_zoomed = zoomed; m_offset = {}; update(); }
    bool zoomed() const { return m_zoomed; }

signals:
    void nextWanted();
    void previousWanted();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    QImage m_left, m_right;
    QString m_leftCaption, m_rightCaption;
    bool m_zoomed = false;
    QPoint m_offset, m_pressAt, m_offsetAtPress;
    bool m_dragged = false;
};

// 选片: the couple chooses their photos on the big screen. A thin view over
// SelectionRecords (marks, money, session) with the thumbnail grid and the
// full-screen view. Keys: arrows, space (next), Backspace (previous), Enter
// (full screen), Esc (back to the grid), 1 入册, 2 精修, 3 加片 (the product
// chosen above), 4 放大, Z 100 %, S side by side, F only marked photos.
class SelectionWindow : public QWidget
{
    Q_OBJECT
public:
    // Opens the order's selection for this desk; nullptr after telling the
    // user why not (another desk has it, the order is gone).
    static SelectionWindow *open(const QString &orderId, QWidget *parent, const QString &desk = {},
                                 const QString &photoRoot = {});
    ~SelectionWindow() override;

    SelectionRecords &records() { return m_records; }
    QLabel *summaryLabel() const { return m_summary; }
    QListView *grid() const { return m_grid; }
    SelectionGridModel &model() { return *m_model; }
    QComboBox *productBox() const { return m_products; }
    QComboBox *screenBox() const { return m_screens; }
    QPushButton *button(const QString &caption) const;
    PhotoView *view() const { return m_view; }
    bool fullView() const;
    bool sideBySide() const { return m_sideBySide; }
    int currentRow() const;
    void setCurrentRow(int row);
    ThumbnailLoader &thumbnails() { return *m_loader; }
    // The picture the full view shows of a photo, decoded for this size
    // (cached around the current photo; the next ones are made ahead).
    QImage fullImage(int row);

public slots:
    void next();
    void previous();
    void showFull(bool on);
    void toggleMark(PhotoMark mark);
    void toggleZoom();
    void toggleSideBySide();
    void toggleFilter();
    void confirm();      // 确认选片
    void importPhotos(); // 导入照片
    void printSheet();   // 打印确认单
    void designSheet();  // 设计报表 of the sheet
    void exportChosen(); // 导出
    void goFullScreen(); // 全屏 on the chosen monitor

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *e) override;

private:
    SelectionWindow(const QString &orderId, const QString &desk, const QString &photoRoot, QWidget *parent);
    void build();
    void refreshSummary();
    void refreshView();
    void requestThumbnails();
    void prefetch(int row);
    bool guarded(const std::function<void()> &work);

    SelectionRecords m_records;
    QString m_root;
    std::shared_ptr<ThumbnailCache> m_cache;
    ThumbnailLoader *m_loader = nullptr;
    SelectionGridModel *m_model = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListView *m_grid = nullptr;
    PhotoView *m_view = nullptr;
    QLabel *m_summary = nullptr;
    QComboBox *m_products = nullptr;
    QComboBox *m_screens = nullptr;
    QHash<QString, QPushButton *> m_buttons;
    QTimer *m_keepAlive = nullptr;
    bool m_sideBySide = false;
    QHash<qint64, QImage> m_full; // decoded around the current photo
    QSize m_fullSize;
    QHash<qint64, QFuture<QImage>> m_pending;
};

// Makes 选片 known to the main window and the other subsystems ("选片", {"orderId"}).
void registerSelectionWindows();
