#pragma once
// TpreviewForm: shows the pages of a prepared print job at 100 pixels per
// inch, rendering the page it shows, pages through them, zooms in 25 % steps
// and prints a page range of the same job. Its arithmetic lives in PreviewModel (core).
#include "core/print/preview/preview_model.h"

#include <QDialog>
#include <QImage>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace veldrin::print {
class Tdp;
}

namespace veldrin::gui {

// The white page area: the current page rendered over its whole size.
class PreviewPage : public QWidget {
    Q_OBJECT
public:
    PreviewPage(const print::Tdp &tdp, const print::PreviewModel &model, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const print::Tdp &m_tdp;
    const print::PreviewModel &m_model;
    QImage m_cache;
    int m_cachedPage = 0;
    int m_cachedJob = 0;
};

class TpreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit TpreviewForm(print::Tdp &tdp, QWidget *parent = nullptr);

    const print::PreviewModel &model() const { return m_model; }
    QPushButton *FirstBtn = nullptr;
    QPushButton *PriorBtn = nullptr;
    QLineEdit *CurrentPageEdit = nullptr;
    QLabel *PageCountLabel = nullptr;
    QPushButton *NextBtn = nullptr;
    QPushButton *LastBtn = nullptr;
    QPushButton *btPrint = nullptr;
    QPushButton *ZoomInBtn = nullptr; // 放大
    QPushButton *ZoomOutBtn = nullptr; // 縮小
    PreviewPage *PageView = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    print::Tdp &m_tdp;
    print::PreviewModel m_model;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_sheet = nullptr; // grey background the page area sits on

    void showPage();
    void placePage();
};

} // namespace veldrin::gui
