/*
 * Runs the photo-selection screen for one order. A list model over SelectionRecords feeds an icon
 * grid, and a stacked PhotoView shows the current row fitted to the screen, side by side with the
 * next one, or at 100 %. The window owns the records, a shared thumbnail cache, and an async
 * ThumbnailLoader whose ready signal fills the model. It also keeps a small decode cache around
 * the current row: m_full for decoded images and m_pending for decodes still running. Database
 * work goes through guarded, which reports a DbError and returns false. open must succeed before
 * build creates the widgets, and after any change to the records' photo list the model must be
 * reset before rows are used again.
 */
#include "SelectionWindow.h"

#include "DbError.h"
#include "PhotoImport.h"
#include "SelectionExport.h"
#include "SelectionSheet.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Each grid cell is the icon edge plus 16 px across and 48 px below, which leaves room for the
// name and marks lines that the display text wraps into.
constexpr int TileWidth = ThumbnailCache::Edge + 16;
constexpr int TileHeight = ThumbnailCache::Edge + 48;

// The tile is Edge wide and two thirds of Edge high, so an Edge of 120 gives 120×80. Empty text
// gives a plain grey tile.
QImage placeholder(const QString &text)
{
    QImage img(ThumbnailCache::Edge, ThumbnailCache::Edge * 2 / 3, QImage::Format_RGB32);
    img.fill(QColor(70, 70, 70));
    if (!text.isEmpty()) {
        QPainter p(&img);
        p.setPen(Qt::white);
        p.drawText(img.rect(), Qt::AlignCenter | Qt::TextWordWrap, text);
    }
    return img;
}

} // namespace

// ---------------------------------------------------------------------------

SelectionGridModel::SelectionGridModel(SelectionRecords &records, QObject *parent) : QAbstractListModel(parent), m_records(records)
{
    // The rows are built at once, so the view lists every photo before any thumbnail has arrived.
    reset();
}

int SelectionGridModel::rowCount(const QModelIndex &parent) const
{
    // The model is a flat list: only the invalid root index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Marks are listed in allMarks order, separated by spaces. Only Extra gets a product in
// parentheses, and only when productId > 0; an id missing from productNames gives empty
// parentheses, as with the empty hash refreshView passes.
QString SelectionGridModel::marksText(const SelectionPhoto &p, const QHash<int, QString> &productNames)
{
    QStringList marks;
    for (PhotoMark m : SelectionRecords::allMarks()) {
        if (!p.has(m))
            continue;
        QString text = SelectionRecords::markName(m);
        if (m == PhotoMark::Extra && p.productId > 0)
            text += QStringLiteral("(%1)").arg(productNames.value(p.productId));
        marks << text;
    }
    return marks.join(QLatin1Char(' '));
}

QVariant SelectionGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SelectionPhoto &p = photo(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        const QString marks = marksText(p, m_productNames);
        // The name alone, or the name with the marks on a second line.
        return marks.isEmpty() ? p.sourceName : p.sourceName + QLatin1Char('\n') + marks;
    }
    case Qt::DecorationRole: {
        // A tile still being made is grey; one that cannot be made says so with the name.
        static const QImage waiting = placeholder({});
        // The grey placeholder is built once and shared by every row that has no entry in
        // m_thumbnails.
        return m_thumbnails.value(p.id, waiting);
    }
    case Qt::ToolTipRole:
        return p.relativePath;
    case Qt::BackgroundRole:
        // Chosen photos get a warm tint; the others use the view's default background.
        return p.chosen() ? QColor(255, 236, 200) : QVariant();
    default:
        return {};
    }
}

void SelectionGridModel::reset()
{
    // m_rows holds positions in the records' photo list. Example: with five photos and marks only
    // on the second and fourth, the filter gives {1, 3}. Because of this, reset must run after
    // that list changes and before photo() is called again.
    beginResetModel();
    m_rows.clear();
    const QList<SelectionPhoto> &photos = m_records.photos();
    for (int i = 0; i < photos.size(); ++i)
        if (!m_markedOnly || !photos.at(i).marks.isEmpty())
            m_rows << i;
    endResetModel();
}

void SelectionGridModel::setMarkedOnly(bool on)
{
    m_markedOnly = on;
    reset();
}

const SelectionPhoto &SelectionGridModel::photo(int row) const
{
    // row must be below rowCount(); it is mapped through m_rows into the records.
    return m_records.photos().at(m_rows.at(row));
}

int SelectionGridModel::rowOf(qint64 photoId) const
{
    // Linear scan; gives -1 when the photo is filtered out or unknown.
    for (int r = 0; r < m_rows.size(); ++r)
        if (photo(r).id == photoId)
            return r;
    return -1;
}

void SelectionGridModel::photoChanged(qint64 photoId)
{
    const int r = rowOf(photoId);
    if (r >= 0)
        emit dataChanged(index(r), index(r));
}

void SelectionGridModel::setThumbnail(qint64 photoId, const QImage &thumbnail)
{
    // A null image means the decode failed. Putting the id in m_unreadable makes hasThumbnail
    // true, so requestThumbnails does not ask again. The name is searched among all photos, not
    // only the shown rows, so a filtered-out photo is labelled too.
    if (thumbnail.isNull()) {
        m_unreadable.insert(photoId);
        QString name;
        for (const SelectionPhoto &p : m_records.photos())
            if (p.id == photoId)
                name = p.sourceName;
        m_thumbnails.insert(photoId, placeholder(QStringLiteral("无法打开\n") + name));
    } else {
        m_thumbnails.insert(photoId, thumbnail);
    }
    // Repaints the tile only if the photo is currently one of the rows.
    photoChanged(photoId);
}

// ---------------------------------------------------------------------------

PhotoView::PhotoView(QWidget *parent) : QWidget(parent)
{
    // The backdrop is black, and the view takes no focus, so the window keeps the keys.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFocusPolicy(Qt::NoFocus);
}

void PhotoView::setPhotos(const QImage &left, const QString &leftCaption, const QImage &right, const QString &rightCaption)
{
    m_left = left;
    m_leftCaption = leftCaption;
    m_right = right;
    m_rightCaption = rightCaption;
    update();
}

void PhotoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    auto draw = [&](const QImage &img, const QString &caption, const QRect &area) {
        // The bottom 28 px hold the caption, and the picture area stops 30 px above the bottom,
        // leaving a 2 px gap.
        const QRect text(area.left(), area.bottom() - 28, area.width(), 28);
        const QRect picture = area.adjusted(0, 0, 0, -30);
        if (img.isNull()) {
            p.setPen(Qt::white);
            p.drawText(picture, Qt::AlignCenter, QStringLiteral("无法打开\n") + caption);
        } else if (m_zoomed && m_right.isNull()) {
            // 100 %: the picture's pixels one to one, moved by dragging.
            const QPoint origin = picture.center() - QPoint(img.width() / 2, img.height() / 2) + m_offset;
            // Clipping keeps a dragged 100 % photo inside its area and off the caption strip.
            p.setClipRect(picture);
            p.drawImage(origin, img);
            p.setClipping(false);
        } else {
            const QSize fitted = img.size().scaled(picture.size(), Qt::KeepAspectRatio);
            // Photos smaller than the area are drawn at their own size and never enlarged.
            // Example: 4000×3000 in a 1920×1050 area is drawn at 1400×1050, while 800×600 stays
            // 800×600.
            const QSize shown = img.width() <= picture.width() && img.height() <= picture.height() ? img.size() : fitted;
            QRect target(QPoint(0, 0), shown);
            target.moveCenter(picture.center());
            p.drawImage(target, img);
        }
        p.setPen(Qt::white);
        p.drawText(text, Qt::AlignCenter, caption);
    };
    // The view splits whenever a right image or a right caption is set, so a partner that failed
    // to decode still gets its half with 无法打开. Example: a width of 1920 gives two halves 958 wide,
    // at x 0 and x 962.
    if (m_right.isNull() && m_rightCaption.isEmpty()) {
        draw(m_left, m_leftCaption, rect());
    } else {
        const int half = width() / 2;
        draw(m_left, m_leftCaption, QRect(0, 0, half - 2, height()));
        draw(m_right, m_rightCaption, QRect(half + 2, 0, width() - half - 2, height()));
    }
}

void PhotoView::mousePressEvent(QMouseEvent *e)
{
    // Each press records the start point and the current offset, and a drag is measured from
    // there.
    m_pressAt = e->pos();
    m_offsetAtPress = m_offset;
    m_dragged = false;
}

void PhotoView::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_zoomed || !(e->buttons() & Qt::LeftButton))
        return;
    // A move of more than 4 px (Manhattan length) counts as a drag, so the release will not
    // navigate. Drags are tracked only when zoomed, so in the fitted view every click navigates.
    if ((e->pos() - m_pressAt).manhattanLength() > 4)
        m_dragged = true;
    m_offset = m_offsetAtPress + (e->pos() - m_pressAt);
    update();
}

void PhotoView::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_dragged)
        return;
    // A click: left for the next photo, right for the one before.
    if (e->button() == Qt::LeftButton)
        emit nextWanted();
    else if (e->button() == Qt::RightButton)
        emit previousWanted();
}

void PhotoView::wheelEvent(QWheelEvent *e)
{
    // Scrolling down (negative y) goes to the next photo and scrolling up to the previous one. A
    // purely horizontal scroll does nothing.
    if (e->angleDelta().y() < 0)
        emit nextWanted();
    else if (e->angleDelta().y() > 0)
        emit previousWanted();
}

// ---------------------------------------------------------------------------

SelectionWindow *SelectionWindow::open(const QString &orderId, QWidget *parent, const QString &desk, const QString &photoRoot)
{
    // An empty photoRoot falls back to PhotoImport::photoRoot().
    auto *w = new SelectionWindow(orderId, desk, photoRoot.isEmpty() ? PhotoImport::photoRoot() : photoRoot, parent);
    try {
        // open can throw DbError before any widget exists. In that case the user is told, the bare
        // window is deleted, and the caller gets nullptr.
        w->m_records.open();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(parent, e);
        delete w;
        return nullptr;
    }
    w->build();
    return w;
}

SelectionWindow::SelectionWindow(const QString &orderId, const QString &desk, const QString &photoRoot, QWidget *parent)
    : QWidget(parent, Qt::Window), m_records(orderId, desk), m_root(photoRoot),
      m_cache(std::make_shared<ThumbnailCache>(photoRoot, PhotoImport::orderFolder(orderId)))
{
    // The window deletes itself once closed, so the destructor then does the final release of the
    // records.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("选片 - 订单 %1").arg(orderId));
}

SelectionWindow::~SelectionWindow()
{
    // Queued thumbnail requests are dropped, and each prefetch future is waited for, so no decode
    // started by this window is still running after it is destroyed.
    if (m_loader)
        m_loader->cancelPending();
    for (QFuture<QImage> &f : m_pending)
        f.waitForFinished();
    try {
        m_records.close();
    } catch (const DbError &) {
        // The session runs out by itself when it cannot be given back now.
    }
}

void SelectionWindow::build()
{
    // The loader and model must exist before requestThumbnails and setCurrentRow run at the end of
    // build.
    m_loader = new ThumbnailLoader(m_cache, this);
    m_model = new SelectionGridModel(m_records, this);
    QHash<int, QString> names;
    m_products = new QComboBox(this);
    // One pass fills the combo, with the product id as item data for toggleMark to read, and the
    // id-to-caption map the grid uses for its marks text.
    for (const SelectionProduct &p : SelectionRecords::products()) {
        names.insert(p.id, p.caption());
        m_products->addItem(QStringLiteral("%1  ¥%2").arg(p.caption(), Money::text(p.price)), p.id);
    }
    m_model->setProductNames(names);
    m_screens = new QComboBox(this);
    for (QScreen *s : QGuiApplication::screens())
        m_screens->addItem(QStringLiteral("%1 (%2×%3)").arg(s->name()).arg(s->size().width()).arg(s->size().height()));
    m_screens->setCurrentIndex(int(QGuiApplication::screens().size()) - 1); // the big screen is usually the last one
    // The keys belong to the photos: the drop-downs are used with the mouse.
    m_products->setFocusPolicy(Qt::NoFocus);
    m_screens->setFocusPolicy(Qt::NoFocus);
    // The window itself takes focus, so keyPressEvent receives the keys in the full view, where
    // PhotoView takes none.
    setFocusPolicy(Qt::StrongFocus);

    m_summary = new QLabel(this);
    QFont big = m_summary->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    m_summary->setFont(big);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("加片产品："), this));
    bar->addWidget(m_products);
    bar->addWidget(new QLabel(QStringLiteral("显示器："), this));
    bar->addWidget(m_screens);
    bar->addStretch();
    // Each button is stored in m_buttons under its caption text, and toggleFilter and
    // toggleSideBySide look buttons up by that text. A caption must therefore be changed in both
    // places.
    const QList<std::pair<const char *, void (SelectionWindow::*)()>> actions = {
        {"导入照片", &SelectionWindow::importPhotos}, {"全屏", &SelectionWindow::goFullScreen},
        {"只看已标记", &SelectionWindow::toggleFilter}, {"并排对比", &SelectionWindow::toggleSideBySide},
        {"确认选片", &SelectionWindow::confirm},    {"打印确认单", &SelectionWindow::printSheet},
        {"设计报表", &SelectionWindow::designSheet},
        {"导出", &SelectionWindow::exportChosen},
    };
    for (const auto &[caption, slot] : actions) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setFocusPolicy(Qt::NoFocus); // the keys belong to the photos
        connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
        m_buttons.insert(b->text(), b);
    }
    // These two are checkable so that they show the filter and side-by-side state.
    m_buttons.value(QStringLiteral("只看已标记"))->setCheckable(true);
    m_buttons.value(QStringLiteral("并排对比"))->setCheckable(true);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    bar->addWidget(close);
    m_buttons.insert(close->text(), close);

    auto *markBar = new QHBoxLayout;
    for (PhotoMark m : SelectionRecords::allMarks()) {
        // The caption puts the mark's enum value plus one in front of its name, so a mark with
        // value 0 reads as 1 followed by its name. The button is stored under the name alone.
        const QString caption = QStringLiteral("%1 %2").arg(int(m) + 1).arg(SelectionRecords::markName(m));
        auto *b = new QPushButton(caption, this);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, m] { toggleMark(m); });
        markBar->addWidget(b);
        m_buttons.insert(SelectionRecords::markName(m), b);
    }
    markBar->addStretch();
    markBar->addWidget(new QLabel(QStringLiteral("←/→ 上一张/下一张  空格 下一张  回车 大图  Esc 返回  Z 100%  S 并排  F 只看已标记"), this));

    m_grid = new QListView(this);
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    m_grid->setUniformItemSizes(true);
    m_grid->setIconSize(QSize(ThumbnailCache::Edge, ThumbnailCache::Edge));
    m_grid->setGridSize(QSize(TileWidth, TileHeight));
    m_grid->setWordWrap(true);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setModel(m_model);
    // The filter lets the window take its own keys before the grid consumes them.
    m_grid->installEventFilter(this);
    connect(m_grid, &QListView::activated, this, [this] { showFull(true); });
    m_view = new PhotoView(this);
    connect(m_view, &PhotoView::nextWanted, this, &SelectionWindow::next);
    connect(m_view, &PhotoView::previousWanted, this, &SelectionWindow::previous);
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_grid);
    m_stack->addWidget(m_view);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_summary);
    layout->addWidget(m_stack, 1);
    layout->addLayout(markBar);

    // Thumbnails arrive from the loader by photo id and go to the model, which repaints the tile
    // if it is shown.
    connect(m_loader, &ThumbnailLoader::ready, this, [this](qint64 id, const QImage &img) { m_model->setThumbnail(id, img); });
    m_keepAlive = new QTimer(this);
    m_keepAlive->setInterval(60 * 1000);
    // keepAlive runs every 60 s through guarded, so a failure is reported instead of escaping into
    // the event loop.
    connect(m_keepAlive, &QTimer::timeout, this, [this] { guarded([this] { m_records.keepAlive(); }); });
    m_keepAlive->start();

    resize(1280, 720);
    // Thumbnails are requested first, then row 0 is selected and the summary filled, and the grid
    // gets focus so the arrows move it at once.
    requestThumbnails();
    setCurrentRow(0);
    refreshSummary();
    m_grid->setFocus();
}

QPushButton *SelectionWindow::button(const QString &caption) const
{
    return m_buttons.value(caption);
}

// Only DbError is caught; any other exception passes through.
bool SelectionWindow::guarded(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        return false;
    }
}

void SelectionWindow::requestThumbnails()
{
    // In grid order: the first screen is asked for first.
    m_loader->cancelPending();
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const SelectionPhoto &p = m_model->photo(r);
        if (!m_model->hasThumbnail(p.id))
            m_loader->request(p.id, p.relativePath, p.orientation);
    }
}

bool SelectionWindow::fullView() const
{
    // The null checks allow calls before build has run.
    return m_stack && m_stack->currentWidget() == m_view;
}

int SelectionWindow::currentRow() const
{
    return m_grid && m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
}

void SelectionWindow::setCurrentRow(int row)
{
    // Out-of-range rows are ignored, so next and previous stop at the ends and do nothing when the
    // model is empty.
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_grid->setCurrentIndex(m_model->index(row));
    m_grid->scrollTo(m_model->index(row));
    if (fullView())
        refreshView();
}

void SelectionWindow::next()
{
    // On the last row this stays put. With no current row (-1) it goes to row 0. With an empty
    // model qMin gives -1, which is ignored.
    setCurrentRow(qMin(currentRow() + 1, m_model->rowCount() - 1));
}

void SelectionWindow::previous()
{
    setCurrentRow(qMax(currentRow() - 1, 0));
}

void SelectionWindow::showFull(bool on)
{
    // The full view is not opened on an empty grid.
    if (on && m_model->rowCount() == 0)
        return;
    m_stack->setCurrentWidget(on ? static_cast<QWidget *>(m_view) : m_grid);
    if (on) {
        setFocus();
    } else {
        // Leaving the full view resets the zoom and the drag offset.
        m_view->setZoomed(false);
        m_grid->setFocus();
    }
    refreshView();
}

QImage SelectionWindow::fullImage(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const SelectionPhoto &p = m_model->photo(row);
    // The target size is in device pixels, and 1366×768 is used before the view has been laid out.
    // Example: a 1920×1050 view at ratio 1.5 asks for 2880×1575.
    const QSize size = (m_view->size().isEmpty() ? QSize(1366, 768) : m_view->size()) * m_view->devicePixelRatioF();
    // A new size, from a resize or another screen, throws away every decoded image.
    if (size != m_fullSize) {
        m_full.clear();
        m_fullSize = size;
    }
    // A prefetched photo's future is collected here; result() waits if the decode is still
    // running.
    if (const auto f = m_pending.find(p.id); f != m_pending.end()) {
        m_full.insert(p.id, f->result());
        m_pending.erase(f);
    }
    if (!m_full.contains(p.id))
        m_full.insert(p.id, PhotoDecode::scaledFile(m_cache->photoPath(p.relativePath), size, p.orientation));
    return m_full.value(p.id);
}

void SelectionWindow::prefetch(int row)
{
    // The next two photos (and the one before) are decoded while the couple looks.
    QSet<qint64> keep;
    // The kept window runs from the row before to two rows after: row 5 keeps rows 4, 5, 6 and 7.
    for (int r = row - 1; r <= row + 2; ++r) {
        if (r < 0 || r >= m_model->rowCount())
            continue;
        const SelectionPhoto &p = m_model->photo(r);
        keep.insert(p.id);
        if (m_full.contains(p.id) || m_pending.contains(p.id))
            continue;
        const QString path = m_cache->photoPath(p.relativePath);
        // Uses the size recorded by the last fullImage call, so prefetch must follow it, as it
        // does in refreshView.
        const QSize size = m_fullSize;
        const int orientation = p.orientation;
        // The lambda captures copies only, so the worker thread touches no window state.
        m_pending.insert(p.id, QtConcurrent::run([path, size, orientation] { return PhotoDecode::scaledFile(path, size, orientation); }));
    }
    // Decoded images outside the window are dropped.
    for (auto it = m_full.begin(); it != m_full.end();)
        it = keep.contains(it.key()) ? std::next(it) : m_full.erase(it);
    // Futures outside the window are dropped only once finished; running ones stay so that
    // fullImage or the destructor can wait on them.
    for (auto it = m_pending.begin(); it != m_pending.end();)
        if (!keep.contains(it.key()) && it->isFinished())
            it = m_pending.erase(it);
        else
            ++it;
}

void SelectionWindow::refreshView()
{
    if (!fullView())
        return;
    const int row = currentRow();
    if (row < 0)
        return;
    auto caption = [this](int r) {
        const SelectionPhoto &p = m_model->photo(r);
        const QString marks = SelectionGridModel::marksText(p, {});
        // The caption reads as position / count, name and marks, for example "3 / 40  name
        // marks".
        return QStringLiteral("%1 / %2  %3  %4").arg(r + 1).arg(m_model->rowCount()).arg(p.sourceName, marks);
    };
    if (m_view->zoomed() && !m_sideBySide) {
        const SelectionPhoto &p = m_model->photo(row);
        // The bound is far beyond any photo, so the picture is not scaled down for the 100 % view.
        // It is decoded on every refresh and not kept in m_full.
        QImage whole = PhotoDecode::scaledFile(m_cache->photoPath(p.relativePath), QSize(100000, 100000), p.orientation);
        m_view->setPhotos(whole, caption(row) + QStringLiteral("  100%"));
    } else if (m_sideBySide && row + 1 < m_model->rowCount()) {
        m_view->setPhotos(fullImage(row), caption(row), fullImage(row + 1), caption(row + 1));
    } else {
        m_view->setPhotos(fullImage(row), caption(row));
    }
    // Prefetching after every refresh moves the decode window along with the current row.
    prefetch(row);
}

void SelectionWindow::toggleMark(PhotoMark mark)
{
    const int row = currentRow();
    if (row < 0)
        return;
    const qint64 id = m_model->photo(row).id;
    // The combo's item data is the product id; with no item selected the data is invalid and toInt
    // gives 0.
    const int product = m_products->currentData().toInt();
    // Adding Extra requires a product, but removing an Extra the photo already has does not.
    if (mark == PhotoMark::Extra && product <= 0 && !m_model->photo(row).has(mark)) {
        UiServices::instance().information(this, QStringLiteral("请先在“加片产品”中选择产品和尺寸。"));
        return;
    }
    // The record is written before the screen changes, so on failure nothing is updated.
    if (!guarded([&] { m_records.toggle(id, mark, product); }))
        return;
    m_model->photoChanged(id);
    refreshSummary();
    if (fullView())
        refreshView();
}

void SelectionWindow::toggleZoom()
{
    // Pressing Z in the grid opens the full view first.
    if (!fullView())
        showFull(true);
    m_view->setZoomed(!m_view->zoomed());
    refreshView();
}

void SelectionWindow::toggleSideBySide()
{
    m_sideBySide = !m_sideBySide;
    // The button is set explicitly because the S key changes the state without a click.
    m_buttons.value(QStringLiteral("并排对比"))->setChecked(m_sideBySide);
    // Turning the mode on from the grid opens the full view, which refreshes itself; otherwise the
    // view is refreshed here.
    if (m_sideBySide && !fullView())
        showFull(true);
    else
        refreshView();
}

void SelectionWindow::toggleFilter()
{
    // The current photo's id is kept (0 when there is none) so that the same photo stays current
    // if it survives the filter; otherwise row 0 is used.
    const qint64 current = currentRow() >= 0 ? m_model->photo(currentRow()).id : 0;
    m_model->setMarkedOnly(!m_model->markedOnly());
    m_buttons.value(QStringLiteral("只看已标记"))->setChecked(m_model->markedOnly());
    const int row = m_model->rowOf(current);
    setCurrentRow(row >= 0 ? row : 0);
    // When the filter leaves no rows, the window goes back to the grid.
    if (m_model->rowCount() == 0)
        showFull(false);
    refreshView();
}

void SelectionWindow::refreshSummary()
{
    const SelectionSummary s = m_records.summary();
    QString line = s.line();
    // Confirmation state is shown only after the first confirmation.
    if (m_records.confirmations() > 0)
        line += m_records.changedSinceConfirmation() ? QStringLiteral("（已确认 %1 次，有未确认的修改）").arg(m_records.confirmations())
                                                     : QStringLiteral("（已确认）");
    // Counts the photos beyond the package quota that still have no 加片 product.
    if (s.unpriced > 0)
        line += QStringLiteral("（%1 张超出的照片未选加片产品）").arg(s.unpriced);
    m_summary->setText(line);
}

void SelectionWindow::confirm()
{
    // The summary is taken before confirming, and its amount is the one quoted in the closing
    // message.
    const SelectionSummary s = m_records.summary();
    if (!UiServices::instance().question(this, QStringLiteral("%1\n确认选片吗？").arg(s.line())))
        return;
    if (!guarded([this] { m_records.confirm(); }))
        return;
    // The rows are rebuilt after confirm changes the records.
    m_model->reset();
    refreshSummary();
    UiServices::instance().information(this, s.amount > 0 ? QStringLiteral("选片已确认，加片金额 ¥%1 已记入应收，请到收银处收款。").arg(Money::text(s.amount))
                                                          : QStringLiteral("选片已确认。"));
}

void SelectionWindow::importPhotos()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("导入照片"));
    if (folder.isEmpty())
        return;
    PhotoImport import(m_root, m_records.orderId());
    import.setThumbnails(m_cache.get());
    QProgressDialog progress(QStringLiteral("正在导入照片…"), QStringLiteral("取消"), 0, 100, this);
    progress.setWindowModality(Qt::WindowModal);
    PhotoImport::Result result;
    if (!guarded([&] {
            // The callback updates the dialog, and processEvents keeps it repainting and its
            // Cancel button working. Returning false asks the import to stop.
            result = import.run(folder, [&](int done, int total) {
                progress.setMaximum(total);
                progress.setValue(done);
                QApplication::processEvents();
                return !progress.wasCanceled();
            });
        }))
        return;
    progress.close();
    // The photo list is reloaded, and the model is reset before any row is used. Then the new
    // photos' thumbnails are requested.
    guarded([this] { m_records.reload(); });
    m_model->reset();
    requestThumbnails();
    setCurrentRow(0);
    refreshSummary();
    QString text = QStringLiteral("导入 %1 张照片，%2 张已导入过。").arg(result.imported).arg(result.already);
    if (result.cancelled)
        text += QStringLiteral("\n导入已取消，再次导入会接着导入其余的照片。");
    if (!result.unreadable.isEmpty())
        text += QLatin1Char('\n') + result.unreadable.join(QLatin1Char('\n'));
    UiServices::instance().information(this, text);
}

void SelectionWindow::printSheet()
{
    guarded([this] { SelectionSheet::print(this, m_records, m_root); });
}

void SelectionWindow::designSheet()
{
    guarded([this] { SelectionSheet::design(this, m_records, m_root); });
}

void SelectionWindow::exportChosen()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("导出到"));
    if (folder.isEmpty())
        return;
    const SelectionExport::Result r = SelectionExport::run(m_records, m_root, folder);
    UiServices::instance().information(this, QStringLiteral("已导出 %1 张照片到 %2（%3）。\n清单：%4")
                                                 .arg(r.files)
                                                 .arg(QDir::toNativeSeparators(r.folder),
                                                      r.linked == r.files ? QStringLiteral("硬链接") : QStringLiteral("复制"),
                                                      QDir::toNativeSeparators(r.csv)));
}

void SelectionWindow::goFullScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    const int i = m_screens->currentIndex();
    // A second press leaves full screen.
    if (isFullScreen()) {
        showNormal();
        return;
    }
    if (i >= 0 && i < screens.size()) {
        // The native window is moved to the chosen screen first, when it exists, and then given
        // that screen's geometry, so showFullScreen opens there. An invalid index opens full
        // screen on the current screen.
        if (windowHandle())
            windowHandle()->setScreen(screens.at(i));
        setGeometry(screens.at(i)->geometry());
    }
    showFullScreen();
}

void SelectionWindow::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Right:
    case Qt::Key_Space:
    case Qt::Key_PageDown:
        // Space and PageDown always step forward. Right steps only in the full view; in other
        // cases it goes to the default handler. The back keys below work the same way.
        if (fullView() || e->key() != Qt::Key_Right) {
            next();
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Backspace:
    case Qt::Key_PageUp:
        if (fullView() || e->key() != Qt::Key_Left) {
            previous();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter switches between the grid and the full view.
        showFull(!fullView());
        return;
    case Qt::Key_Escape:
        if (fullView()) {
            showFull(false);
            return;
        }
        break;
    // The digit keys map to the four marks in a fixed order.
    case Qt::Key_1: toggleMark(PhotoMark::Album); return;
    case Qt::Key_2: toggleMark(PhotoMark::Retouch); return;
    case Qt::Key_3: toggleMark(PhotoMark::Extra); return;
    case Qt::Key_4: toggleMark(PhotoMark::Enlarge); return;
    case Qt::Key_Z: toggleZoom(); return;
    case Qt::Key_S: toggleSideBySide(); return;
    case Qt::Key_F: toggleFilter(); return;
    default: break;
    }
    QWidget::keyPressEvent(e);
}

bool SelectionWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The grid moves by the arrows itself; the window's other keys are the window's.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Arrows, PageUp, PageDown and Esc are not in this set, so the grid handles them itself.
        static const QSet<int> ours = {Qt::Key_Space, Qt::Key_Backspace, Qt::Key_Return, Qt::Key_Enter, Qt::Key_1, Qt::Key_2,
                                       Qt::Key_3,     Qt::Key_4,         Qt::Key_Z,      Qt::Key_S,     Qt::Key_F};
        if (ours.contains(k->key())) {
            // The key is forwarded and consumed, so the grid does not also act on it.
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SelectionWindow::closeEvent(QCloseEvent *e)
{
    // The marks are written as they are made: closing keeps them as a draft.
    if (m_records.isOpen())
        guarded([this] { m_records.close(); });
    // The close is always accepted, even when releasing the draft failed and was reported.
    e->accept();
}

void registerSelectionWindows()
{
    // Opens the window from an args map under the name 选片. A missing or blank orderId gets a
    // message and no window.
    WindowRegistry::addOpener(QStringLiteral("选片"), [](QWidget *parent, const QVariantMap &args) {
        const QString orderId = args.value(QStringLiteral("orderId")).toString();
        if (orderId.trimmed().isEmpty()) {
            UiServices::instance().information(parent, QStringLiteral("请先选择订单。"));
            return;
        }
        // open returns nullptr only after it has already told the user why. The window deletes
        // itself when closed.
        if (SelectionWindow *w = SelectionWindow::open(orderId, parent)) {
            w->show();
            w->activateWindow();
        }
    });
}
