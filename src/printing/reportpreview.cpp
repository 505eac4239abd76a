/*
 * Shows a report's pages stacked in a scroll area and lets the operator print them, save them as a
 * PDF, zoom and jump to a page. PageView has no widget per page: its scroll ranges come from the
 * page count and the zoomed paper size. Its paintEvent works out which pages fall inside the
 * viewport and draws each through ReportPages::paintPage into an image, kept in a small
 * recently-used cache that a zoom change empties. ReportPreview builds the toolbar around one view
 * and keeps the page spin box and the view's current page in step through two connections.
 * Printing and PDF writing go to printPages and writePdf with the report's own page layout.
 */
#include "reportpreview.h"

#include "reportpages.h"
#include "services.h"
#include "widgets.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace varunda {

namespace {

// Layout units are 1/96 inch, so this converts them to inches for the image's resolution and, with
// 72, turns margins in points into layout units.
constexpr double LayoutDpi = 96;
constexpr int Gap = 16;        // pixels between pages and around them
constexpr int CachedPages = 6; // pages kept drawn: those in view and a few just left

} // namespace

QString pdfFileName(const QString& title) {
    static const QRegularExpression unfit(QStringLiteral("[/\\\\:*?\"<>|]"));
    // replace works in place, so the const title is copied first; for example "Vendas: março"
    // comes out as "Vendas- março.pdf".
    QString name = title;
    return name.replace(unfit, QStringLiteral("-")) + QStringLiteral(".pdf");
}

PageView::PageView(std::shared_ptr<const ReportPages> pages, QMarginsF paperMargins, QWidget* parent)
    : QAbstractScrollArea(parent), pages_(std::move(pages)), margins_(paperMargins) {
    setObjectName(QStringLiteral("paginas"));
    setFocusPolicy(Qt::StrongFocus);
    // Sets the scroll ranges before the first paint; resizeEvent sets them again once the viewport
    // has its real size.
    updateBars();
}

// The whole sheet in layout units, the printable area plus the paper margins, so the body is drawn
// offset by the left and top margins.
QSizeF PageView::paperSize() const {
    const QSizeF area = pages_->pageSize();
    return {area.width() + margins_.left() + margins_.right(),
            area.height() + margins_.top() + margins_.bottom()};
}

// At zoom 1 one layout unit is one pixel; a sheet of 800 × 1120 units at zoom 1.25 comes out as
// 1000 × 1400 pixels.
QSize PageView::paperPixels() const {
    return (paperSize() * zoom_).toSize();
}

// Page n's top sits at Gap + n × step in scroll coordinates; paintEvent, showPage and currentPage
// all rely on this.
int PageView::pageStep() const {
    return paperPixels().height() + Gap;
}

void PageView::setZoom(double zoom) {
    // Taken before the zoom changes, because it depends on pageStep; showPage then brings the same
    // page back to the top.
    const int page = currentPage();
    zoom_ = qBound(0.25, zoom, 4.0);
    // The cached images were drawn at the old size.
    cache_.clear();
    updateBars();
    showPage(page);
    viewport()->update();
}

void PageView::fitWidth() {
    // Leaves one Gap at either side: a viewport 1032 pixels wide and paper 800 units wide give
    // (1032 − 32) / 800 = 1.25, still bounded by setZoom.
    setZoom((viewport()->width() - 2 * Gap) / paperSize().width());
}

int PageView::currentPage() const {
    // A page becomes current once the top of the view is within a third of a step above its top.
    // With step 1416 and value 1000, (1000 + 472) / 1416 = 1. qMax(step, 1) avoids dividing by
    // zero, and with no pages the result is 0.
    const int step = pageStep();
    return qBound(0, (verticalScrollBar()->value() + step / 3) / qMax(step, 1),
                  qMax(pages_->pageCount() - 1, 0));
}

void PageView::showPage(int page) {
    // The scroll bar keeps the value within its range, so the last pages may stop short of
    // reaching the top.
    verticalScrollBar()->setValue(qBound(0, page, pages_->pageCount() - 1) * pageStep());
}

void PageView::updateBars() {
    const QSize paper = paperPixels();
    // Every page's step plus one closing Gap; the vertical maximum is this less the viewport's
    // height.
    const int height = pages_->pageCount() * pageStep() + Gap;
    verticalScrollBar()->setRange(0, qMax(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    // One arrow step is a twentieth of a page, but never under 20 pixels.
    verticalScrollBar()->setSingleStep(qMax(20, paper.height() / 20));
    horizontalScrollBar()->setRange(0, qMax(0, paper.width() + 2 * Gap - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
}

const QImage& PageView::image(int page) {
    // A hit is moved to the end, so the list runs from least to most recently used and eviction
    // takes the front.
    for (int i = 0; i < cache_.size(); ++i) {
        if (cache_[i].page == page) {
            cache_.move(i, cache_.size() - 1);
            return cache_.last().image;
        }
    }
    const qreal ratio = devicePixelRatioF();
    // Sized in physical pixels for the screen's pixel ratio, so pages stay sharp on high-density
    // displays.
    QImage img(paperPixels() * ratio, QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    // The page's own resolution makes its fonts and lines come out at the zoom chosen.
    const int dotsPerMeter = qRound(LayoutDpi * zoom_ * ratio / 0.0254);
    img.setDotsPerMeterX(dotsPerMeter);
    img.setDotsPerMeterY(dotsPerMeter);
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The image's dpi over 96: for example zoom 1.5 and ratio 1 give 144 dpi and s = 1.5,
        // which places the margins.
        const double s = img.logicalDpiY() / LayoutDpi;
        painter.translate(margins_.left() * s, margins_.top() * s);
        pages_->paintPage(painter, page);
    }
    // Counts only cache misses, so pagesDrawn shows how often pages were really painted.
    ++drawn_;
    if (cache_.size() >= CachedPages)
        cache_.removeFirst();
    cache_.append({page, img});
    return cache_.last().image;
}

void PageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(0x80, 0x80, 0x80));
    const QSize paper = paperPixels();
    const int step = pageStep();
    const int top = verticalScrollBar()->value();
    // Centres the paper when the viewport is wider than it; otherwise the paper starts one Gap in
    // and follows the horizontal scroll.
    const int left = qMax(Gap, (viewport()->width() - paper.width()) / 2) - horizontalScrollBar()->value();
    // The first page whose bottom can still be in view; the loop stops at the first page whose top
    // lies below the viewport, so only visible pages are drawn.
    const int first = qMax(0, (top - Gap) / qMax(step, 1));
    for (int page = first; page < pages_->pageCount(); ++page) {
        const int y = Gap + page * step - top;
        if (y > viewport()->height())
            break;
        // A dark rectangle 3 pixels down and right of the page serves as its shadow.
        painter.fillRect(QRect(left + 3, y + 3, paper.width(), paper.height()), QColor(0x50, 0x50, 0x50));
        painter.drawImage(QPoint(left, y), image(page));
    }
}

void PageView::resizeEvent(QResizeEvent* event) {
    // The scroll ranges depend on the viewport's size.
    QAbstractScrollArea::resizeEvent(event);
    updateBars();
}

// Repaints the whole viewport rather than shifting pixels, because paintEvent reads the scroll
// values itself. lastPage_ starts at −1, so the first scroll always reports a page.
void PageView::scrollContentsBy(int, int) {
    viewport()->update();
    const int page = currentPage();
    if (page != lastPage_) {
        lastPage_ = page;
        emit currentPageChanged(page);
    }
}

// The page keys move by whole pages from the current one, rather than by the viewport's height;
// every other key keeps the scroll area's behaviour.
void PageView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageDown:
        showPage(currentPage() + 1);
        return;
    case Qt::Key_PageUp:
        showPage(currentPage() - 1);
        return;
    case Qt::Key_Home:
        showPage(0);
        return;
    case Qt::Key_End:
        showPage(pages_->pageCount() - 1);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

ReportPreview::ReportPreview(std::shared_ptr<const ReportPages> pages, QPageLayout layout,
                             const QString& title, QWidget* parent)
    : QDialog(parent), pages_(std::move(pages)), layout_(layout) {
    setObjectName(QStringLiteral("preview"));
    setWindowTitle(title);
    // Points are 1/72 inch, so 36 pt of margin become 48 layout units.
    const QMarginsF margins = layout_.margins(QPageLayout::Point) * (LayoutDpi / 72.0);
    view = new PageView(pages_, margins, this);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    imprimir = bar->addAction(QStringLiteral("Imprimir..."), this, &ReportPreview::print);
    imprimir->setObjectName(QStringLiteral("imprimir"));
    imprimir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    salvarPdf = bar->addAction(QStringLiteral("Salvar PDF..."), this, &ReportPreview::savePdf);
    salvarPdf->setObjectName(QStringLiteral("salvarPdf"));
    salvarPdf->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    bar->addSeparator();
    auto* menos =
        bar->addAction(QStringLiteral("Reduzir"), view, [this] { view->setZoom(view->zoom() / 1.25); });
    menos->setShortcut(QKeySequence::ZoomOut);
    auto* mais =
        bar->addAction(QStringLiteral("Ampliar"), view, [this] { view->setZoom(view->zoom() * 1.25); });
    mais->setShortcut(QKeySequence::ZoomIn);
    auto* largura = bar->addAction(QStringLiteral("Largura da página"), view, [this] { view->fitWidth(); });
    largura->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    bar->addSeparator();
    auto* paginaLabel = new QLabel(QStringLiteral("Página:"), bar);
    pagina = new QSpinBox(bar);
    pagina->setObjectName(QStringLiteral("pagina"));
    // At least 1 even for a report with no pages, since a spin box needs a valid range.
    pagina->setRange(1, qMax(1, pages_->pageCount()));
    // The value is only sent on Enter or on leaving the box, so typing "12" does not first jump to
    // page 1.
    pagina->setKeyboardTracking(false);
    linkLabel(paginaLabel, pagina);
    // The page keys turn the pages from the page number too, rather than step it by ten.
    pagina->installEventFilter(this);
    total = new QLabel(QStringLiteral(" de %1").arg(pages_->pageCount()), bar);
    bar->addWidget(paginaLabel);
    bar->addWidget(pagina);
    bar->addWidget(total);
    // Every button of the bar says its key.
    for (QAction* action : bar->actions()) {
        if (!action->shortcut().isEmpty())
            action->setToolTip(action->text().remove(QStringLiteral("...")) + QStringLiteral(" (") +
                               action->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));
    }
    // The spin box counts from 1 and the view from 0; the check avoids snapping back to the page's
    // top when that page is already current.
    connect(pagina, &QSpinBox::valueChanged, view, [this](int page) {
        if (view->currentPage() != page - 1)
            view->showPage(page - 1);
    });
    connect(view, &PageView::currentPageChanged, pagina, [this](int page) {
        // Stops valueChanged from calling showPage, which would snap the view to the page's top in
        // the middle of a scroll.
        const QSignalBlocker block(pagina);
        pagina->setValue(page + 1);
    });

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(bar);
    box->addWidget(view, 1);
    resize(900, 700);
    view->setFocus();
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pagina && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // Only unmodified keys are passed on, ignoring the keypad flag. The copy goes to the
            // view without modifiers, and true keeps the spin box from also stepping.
            if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                QKeyEvent copy(QEvent::KeyPress, key->key(), Qt::NoModifier);
                QCoreApplication::sendEvent(view, &copy);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ReportPreview::print() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(layout_);
    printer.setDocName(windowTitle());
    QPrintDialog dialog(&printer, this);
    // The dialog counts pages from 1; the chosen range is turned into 0-based pages below.
    dialog.setMinMax(1, qMax(1, pages_->pageCount()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (Services::opener().openModal(&dialog) != QDialog::Accepted)
        return;
    int first = 0;
    int last = pages_->pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        first = printer.fromPage() - 1;
        last = printer.toPage() - 1;
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        // A current-page choice prints the page at the top of the view.
        first = last = view->currentPage();
    }
    // The printer's own page layout may have been changed in its dialog; the report keeps its own.
    printer.setPageLayout(layout_);
    if (!printPages(*pages_, printer, first, last))
        Services::messages().information(this, QStringLiteral("Não foi possível imprimir o relatório."));
}

void ReportPreview::savePdf() {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Salvar PDF"), pdfFileName(windowTitle()), QStringLiteral("PDF (*.pdf)"));
    // An empty path means the operator cancelled the dialog.
    if (!path.isEmpty())
        saveTo(path);
}

bool ReportPreview::saveTo(const QString& path) {
    // Made before writing, so both the success and the failure message show the absolute path in
    // the platform's separators.
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (!writePdf(*pages_, layout_, path, windowTitle())) {
        Services::messages().information(this,
                                         QStringLiteral("Não foi possível salvar o arquivo %1.").arg(shown));
        return false;
    }
    Services::messages().information(this, QStringLiteral("Arquivo salvo em %1.").arg(shown));
    return true;
}

} // namespace varunda
