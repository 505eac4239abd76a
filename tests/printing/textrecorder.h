#pragma once

#include "reportpages.h"

#include <QFont>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPointF>
#include <QString>

namespace varunda::test {

// A paint device that keeps each text drawn on it with its position and font, so a test
// reads a page as the printer would receive it.
struct Drawn {
    QString text;
    QPointF at; // baseline start, device units
    QFont font;
};

class RecordingEngine final : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawLines(const QLineF*, int) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        // What the painter clips away never reaches the paper.
        if (painter()->hasClipping() && !painter()->clipBoundingRect().contains(p))
            return;
        texts.append({item.text(), painter()->transform().map(p), painter()->font()});
    }
    Type type() const override { return QPaintEngine::User; }
    QList<Drawn> texts;
};

class Recorder final : public QPaintDevice {
public:
    explicit Recorder(QSizeF size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    // Draws one page and returns its texts.
    QList<Drawn> page(const ReportPages& pages, int page) {
        engine.texts.clear();
        QPainter painter(this);
        pages.paintPage(painter, page);
        return engine.texts;
    }
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return int(size_.width());
        case PdmHeight:
            return int(size_.height());
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96; // device units are layout units
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 1;
        }
    }

private:
    QSizeF size_;
};

} // namespace varunda::test
