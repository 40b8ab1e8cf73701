#pragma once
// Small fixtures of the print tests: a canvas that logs what is drawn, an
// output that records what it was asked to print, and layout databases.
#include "core/data/database.h"
#include "core/print/engine/canvas.h"
#include "core/print/engine/print_output.h"
#include "core/data/stored_layouts.h"

#include <QStandardPaths>
#include <vector>

namespace veldrin::print::testing {

struct Op {
    enum Kind { Text, Line, Bar, Image } kind;
    QPoint a, b;   // text: top-left; line: ends
    QRect rect;    // bar and image
    QString text;
    QFont font;
    QColor color;
    bool rotated = false;
    QPen pen;
};

class RecordingCanvas : public Canvas {
public:
    std::vector<Op> ops;
    void text(QPoint topLeft, const QString &t, const QFont &f, const QColor &c, bool rotated) override
    {
        ops.push_back({Op::Text, topLeft, {}, {}, t, f, c, rotated, {}});
    }
    void line(QPoint from, QPoint to, const QPen &pen) override
    {
        ops.push_back({Op::Line, from, to, {}, {}, {}, {}, false, pen});
    }
    void bars(const QList<QRect> &rects) override
    {
        for (const QRect &r : rects)
            ops.push_back({Op::Bar, {}, {}, r, {}, {}, {}, false, {}});
    }
    void image(const QRect &r, const QImage &) override { ops.push_back({Op::Image, {}, {}, r, {}, {}, {}, false, {}}); }

    std::vector<Op> of(Op::Kind k) const
    {
        std::vector<Op> out;
        for (const Op &o : ops)
            if (o.kind == k)
                out.push_back(o);
        return out;
    }
};

// Records resolution, paper and the ranges it was asked to print.
class FakeOutput : public PrintOutput {
public:
    explicit FakeOutput(double dx = 600, double dy = 600) : m_dx(dx), m_dy(dy) {}
    double dpiX() const override { return m_dx; }
    double dpiY() const override { return m_dy; }
    void setPaper(const Paper &p) override { paper = p; }
    bool output(const PrintJob &job, int from, int to) override
    {
        // Asks the job's progress before each page, as the real outputs do.
        m_stopped = false;
        if (!failWith.isEmpty()) {
            m_error = failWith;
            return false;
        }
        const int last = qMin(to, job.pageCount());
        for (int p = from; p <= last; ++p)
            if (job.progress && !job.progress(p - from, last - from + 1)) {
                m_stopped = true;
                return false;
            }
        ranges.push_back({from, to});
        sheets += qMax(0, qMin(to, job.pageCount()) - from + 1);
        jobSerial = job.serial();
        return true;
    }
    Paper paper;
    std::vector<std::pair<int, int>> ranges;
    int sheets = 0;
    int jobSerial = 0; // the preparation of the job last printed
    QString failWith;  // the output fails with this reason

private:
    double m_dx, m_dy;
};

// The delivered schema, report classes and layouts, in memory, plus a test
// class 90 ("A4", margins 0.1 left / 0.2 top) without stored rows.
inline Database layoutDatabase()
{
    Database db = createLayoutDatabase();
    db.exec(QStringLiteral("insert into x_ReportBorder (Class, 報表名稱, 左界, 上界, 紙張大小) values (90, 'test', 0.1, 0.2, 'A4')"));
    return db;
}

inline void addReportClass(const Database &db, int cls, const QString &paper, double left = 0, double top = 0)
{
    db.exec(QStringLiteral("insert into x_ReportBorder (Class, 報表名稱, 左界, 上界, 紙張大小) values (:c, 'test', :l, :t, :p)"),
            {{QStringLiteral("c"), cls}, {QStringLiteral("l"), left}, {QStringLiteral("t"), top}, {QStringLiteral("p"), paper}});
}

inline bool haveTool(const char *name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

} // namespace veldrin::print::testing
