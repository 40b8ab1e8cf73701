#include "preview_form.h"

#include "core/print/engine/tdp.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace veldrin::gui {

PreviewPage::PreviewPage(const print::Tdp &tdp, const print::PreviewModel &model, QWidget *parent)
    : QWidget(parent), m_tdp(tdp), m_model(model)
{
    setObjectName(QStringLiteral("PageView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const print::PrintJob &job = m_tdp.job();
    const int page = m_model.currentPage();
    if (!m_model.hasPage() || page > job.pageCount() || job.paper().sizeInches().isEmpty()) {
        p.fillRect(rect(), Qt::white);
        return;
    }
    // The page is rendered when it is shown; scrolling and repainting reuse
    // the image until the page, the job or the zoom changes.
    const qreal ratio = devicePixelRatioF();
    if (m_cache.isNull() || m_cachedPage != page || m_cachedJob != job.serial() || m_cache.size() != size() * ratio) {
        m_cache = QImage(size() * ratio, QImage::Format_RGB32);
        m_cache.setDevicePixelRatio(ratio);
        m_cache.fill(Qt::white);
        QPainter ip(&m_cache);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.setRenderHint(QPainter::TextAntialiasing);
        ip.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF in = job.paper().sizeInches();
        print::drawPage(ip, job, page - 1, width() / (in.width() * job.dpiX()), height() / (in.height() * job.dpiY()));
        m_cachedPage = page;
        m_cachedJob = job.serial();
    }
    p.drawImage(0, 0, m_cache);
}

TpreviewForm::TpreviewForm(print::Tdp &tdp, QWidget *parent)
    : QDialog(parent), m_tdp(tdp), m_model(tdp.job().pageCount(), tdp.job().paper())
{
    setObjectName(QStringLiteral("previewForm"));
    setWindowTitle(QStringLiteral("預覽列印"));
    setModal(true);

    auto *toolbar = new QWidget(this);
    toolbar->setFixedHeight(print::PreviewModel::ToolbarHeight);
    auto *bar = new QHBoxLayout(toolbar);
    auto button = [&](const char *name, const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, toolbar);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    FirstBtn = button("FirstBtn", QStringLiteral("|◀"), QStringLiteral("第一頁"));
    PriorBtn = button("PriorBtn", QStringLiteral("◀"), QStringLiteral("上一頁"));
    CurrentPageEdit = new QLineEdit(toolbar);
    CurrentPageEdit->setObjectName(QStringLiteral("CurrentPageEdit"));
    CurrentPageEdit->setAlignment(Qt::AlignRight);
    CurrentPageEdit->setFixedWidth(60);
    bar->addWidget(CurrentPageEdit);
    PageCountLabel = new QLabel(toolbar);
    PageCountLabel->setObjectName(QStringLiteral("PageCountLabel"));
    PageCountLabel->setStyleSheet(QStringLiteral("color: blue"));
    bar->addWidget(PageCountLabel);
    NextBtn = button("NextBtn", QStringLiteral("▶"), QStringLiteral("下一頁"));
    LastBtn = button("LastBtn", QStringLiteral("▶|"), QStringLiteral("最後一頁"));
    bar->addSpacing(20);
    btPrint = button("btPrint", QStringLiteral("列印"), QString());
    ZoomInBtn = button("ZoomInBtn", QStringLiteral("放大"), QString());
    ZoomOutBtn = button("ZoomOutBtn", QStringLiteral("縮小"), QString());
    bar->addStretch();

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_sheet = new QWidget;
    m_sheet->setAutoFillBackground(true);
    QPalette pal = m_sheet->palette();
    pal.setColor(QPalette::Window, Qt::gray);
    m_sheet->setPalette(pal);
    m_scroll->setPalette(pal);
    m_scroll->setWidget(m_sheet);
    PageView = new PreviewPage(m_tdp, m_model, m_sheet);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(m_scroll, 1);
    setAutoFillBackground(true);
    setPalette(pal);
    // Within the screen, a title bar and a task bar (1366×768 leaves 688).
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
    resize(qMin(900, area.width()), qMin(760, area.height() - 80));

    connect(FirstBtn, &QPushButton::clicked, this, [this] { m_model.first(); showPage(); });
    connect(PriorBtn, &QPushButton::clicked, this, [this] { m_model.prior(); showPage(); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { m_model.next(); showPage(); });
    connect(LastBtn, &QPushButton::clicked, this, [this] { m_model.last(); showPage(); });
    connect(CurrentPageEdit, &QLineEdit::returnPressed, this, [this] {
        m_model.typePage(CurrentPageEdit->text());
        showPage();
    });
    connect(ZoomInBtn, &QPushButton::clicked, this, [this] { m_model.zoomIn(); placePage(); showPage(); });
    connect(ZoomOutBtn, &QPushButton::clicked, this, [this] { m_model.zoomOut(); placePage(); showPage(); });
    connect(btPrint, &QPushButton::clicked, this, [this] { m_tdp.printFromPreview(); });

    placePage();
    showPage();
}

void TpreviewForm::showPage()
{
    CurrentPageEdit->setText(m_model.pageText());
    PageCountLabel->setText(m_model.countText());
    FirstBtn->setEnabled(m_model.firstEnabled());
    PriorBtn->setEnabled(m_model.priorEnabled());
    NextBtn->setEnabled(m_model.nextEnabled());
    LastBtn->setEnabled(m_model.lastEnabled());
    btPrint->setEnabled(m_model.printEnabled());
    ZoomInBtn->setEnabled(m_model.zoomInEnabled());
    ZoomOutBtn->setEnabled(m_model.zoomOutEnabled());
    PageView->update();
}

void TpreviewForm::placePage()
{
    // The model places the area in the whole client (toolbar included); the
    // sheet below the toolbar scrolls when the area is larger than the window.
    const QSize area = m_model.areaSize();
    const QSize client(m_scroll->viewport()->width(), m_scroll->viewport()->height() + print::PreviewModel::ToolbarHeight);
    const QPoint pos = m_model.areaPosition(client) - QPoint(0, print::PreviewModel::ToolbarHeight);
    PageView->setGeometry(QRect(pos, area));
    m_sheet->resize(qMax(m_scroll->viewport()->width(), pos.x() + area.width() + 2),
                    qMax(m_scroll->viewport()->height(), pos.y() + area.height() + 2));
}

void TpreviewForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placePage();
}

void TpreviewForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    placePage();
}

} // namespace veldrin::gui
