#pragma once

#include <QAbstractScrollArea>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <memory>

class QAction;
class QLabel;
class QSpinBox;

namespace varunda {

class ReportPages;

// The pages of a report one under the other, each drawn only when it comes into view (a
// year of orders has thousands of pages).
class PageView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    PageView(std::shared_ptr<const ReportPages> pages, QMarginsF paperMargins, QWidget* parent = nullptr);

    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    void fitWidth();
    // The page at the top of the view (0-based).
    int currentPage() const;
    void showPage(int page);
    // Pages drawn since the view was made (each once while it stays in view).
    int pagesDrawn() const { return drawn_; }

signals:
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF paperSize() const; // in layout units
    QSize paperPixels() const;
    int pageStep() const; // pixels from one page's top to the next
    void updateBars();
    const QImage& image(int page);

    std::shared_ptr<const ReportPages> pages_;
    QMarginsF margins_; // layout units
    double zoom_ = 1;
    struct Cached {
        int page;
        QImage image;
    };
    QList<Cached> cache_;
    int drawn_ = 0;
    int lastPage_ = -1;
};

// The file name offered for a report's PDF: its title, with the characters no file name may
// hold ("/" of "Ofício/A4" among them) made dashes.
QString pdfFileName(const QString& title);

// The preview window (maximised): print, save a PDF, zoom and move between pages.
class ReportPreview final : public QDialog {
    Q_OBJECT
public:
    ReportPreview(std::shared_ptr<const ReportPages> pages, QPageLayout layout, const QString& title,
                  QWidget* parent = nullptr);

    PageView* view;
    QAction* imprimir;
    QAction* salvarPdf;
    QSpinBox* pagina;
    QLabel* total;

    // Writes the pages as a PDF titled like the window and tells the operator where it went
    // or that it failed; false on failure.
    bool saveTo(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void print();
    void savePdf();
    std::shared_ptr<const ReportPages> pages_;
    QPageLayout layout_;
};

} // namespace varunda
