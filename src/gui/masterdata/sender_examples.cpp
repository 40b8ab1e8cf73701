#include "sender_examples.h"

#include "sender_form.h"

#include "core/data/data_module.h"

#include "gui/workspace/field_binder.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace veldrin::gui {

namespace {

struct Callout {
    const char *field;
    const char *note;
};

// Example values: every checked number passes its check.
const std::pair<const char *, const char *> kValues[] = {
    {"使用單位編號", "A01"},
    {"公司名稱", "範例實業股份有限公司"},
    {"公司地址", "臺北市中山區民生東路二段100號5樓"},
    {"郵遞區號", "104"},
    {"主管", "王大明"},
    {"經辨", "李小華"},
    {"電話", "02-2500-0000"},
    {"手機", "0912-000-000"},
    {"傳真", "02-2500-0001"},
    {"原寄局號", "100000"},
    {"原寄局名", "（交寄的郵局）"},
    {"特約戶編號", "12345678"},
    {"身分識別", "12345671"},
    {"存簿儲金局號", "0001236"},
    {"存簿儲金帳號", "7654326"},
    {"劃撥帳號", "12345678"},
};

const Callout kFirst[] = {
    {"公司名稱", "公司名稱、地址印在託運單的寄件人欄。"},
    {"公司地址", "填好地址後按「查詢郵遞區號」自動帶出郵遞區號。"},
    {"原寄局號", "交寄郵局的6碼郵務局號（或大宗碼戶），請向交寄的郵局洽詢；編製郵件號碼必須有它。"},
    {"身分識別", "8碼統一編號或10碼身分證字號；錯誤時欄位變成紅底。"},
    {"存簿儲金局號", "代收貨款以入戶匯款時，填寫郵局存簿儲金的局號與帳號（各7碼）。"},
};

const Callout kSecond[] = {
    {"原寄局號", "交寄郵局的6碼郵務局號；前三碼不常見時欄位為淡黃底，請再確認。"},
    {"特約戶編號", "與郵局簽約的特約戶編號（沒有可空白）。"},
    {"劃撥帳號", "代收貨款以劃撥存款時，填寫8碼劃撥帳號。"},
};

QPixmap annotated(SenderFieldsPanel &panel, const Callout *callouts, int count, QStringList *notes)
{
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.resize(panel.sizeHint().expandedTo(QSize(720, 0)));
    panel.show();
    QPixmap pm = panel.grab();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = panel.font();
    f.setBold(true);
    p.setFont(f);
    for (int i = 0; i < count; ++i) {
        QWidget *w = panel.fieldWidget(QString::fromUtf8(callouts[i].field));
        if (!w)
            continue;
        const QRect r(w->mapTo(&panel, QPoint(0, 0)), w->size());
        p.setPen(QPen(QColor(0xd0, 0x10, 0x10), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(-3, -3, 3, 3), 4, 4);
        const QRect badge(r.right() - 8, r.top() - 12, 20, 20);
        p.setBrush(QColor(0xd0, 0x10, 0x10));
        p.drawEllipse(badge);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, QString::number(i + 1));
        *notes << QStringLiteral("%1. %2").arg(i + 1).arg(QString::fromUtf8(callouts[i].note));
    }
    p.end();
    panel.hide();
    return pm;
}

} // namespace

QWidget *makeSenderExample(Dm &dm, int which, QWidget *parent)
{
    auto *window = new QDialog(parent);
    window->setObjectName(which == 1 ? QStringLiteral("Example1") : QStringLiteral("Example2"));
    window->setWindowTitle(which == 1 ? QStringLiteral("資料設定範例(一)") : QStringLiteral("資料設定範例(二)"));
    window->setModal(false);

    // A sender of example values, in a dataset of its own.
    Dataset example;
    QVector<FieldDef> defs;
    for (FieldDef d : dm.cdsSender.fields())
        if (!d.calculated) {
            d.readOnly = false;
            defs << d;
        }
    if (defs.isEmpty())
        for (const auto &[field, value] : kValues)
            defs << FieldDef{QString::fromUtf8(field), FieldType::Text, 255};
    example.setFieldDefs(defs);
    example.createDataSet();
    example.append();
    for (const auto &[field, value] : kValues)
        if (example.hasField(QString::fromUtf8(field)))
            example.setValue(QString::fromUtf8(field), QString::fromUtf8(value));
    example.post();

    QStringList notes;
    QPixmap picture;
    {
        SenderFieldsPanel panel(dm, example);
        panel.binder()->refresh();
        panel.setShowOnly(true);
        panel.showPayment(which == 1 ? 1 : 2);
        if (which == 2) // an office number to make sure of, as it shows
            panel.edit(QStringLiteral("原寄局號"))->setText(QStringLiteral("999001"));
        panel.markAll();
        picture = which == 1 ? annotated(panel, kFirst, int(std::size(kFirst)), &notes)
                             : annotated(panel, kSecond, int(std::size(kSecond)), &notes);
    }

    auto *image = new QLabel;
    image->setObjectName(QStringLiteral("ExamplePicture"));
    image->setPixmap(picture);
    auto *scroll = new QScrollArea;
    scroll->setWidget(image);
    scroll->setWidgetResizable(false);
    auto *text = new QLabel(notes.join(u'\n') + QStringLiteral("\n（以上為範例資料，請依您的實際資料填寫。）"));
    text->setObjectName(QStringLiteral("ExampleNotes"));
    text->setWordWrap(true);
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(scroll, 1);
    layout->addWidget(text);
    window->resize(picture.width() + 40, std::min(picture.height() + 40, 560) + text->sizeHint().height() + 20);
    return window;
}

} // namespace veldrin::gui
