#include "default_set_form.h"

#include "masterdata_widgets.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"

#include "gui/data/consignment_defaults_form.h"
#include "gui/workspace/field_binder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace veldrin::gui {

using namespace veldrin::masterdata;

TdefaultSetForm::TdefaultSetForm(Dm &dm, QWidget *parent) : QDialog(parent), m_dm(dm), m_params(dm)
{
    setObjectName(QStringLiteral("TdefaultSetForm"));
    setWindowTitle(QStringLiteral("系統參數設定"));
    Dataset &set = dm.cdsdefaultSet;
    if (!set.isOpen())
        set.open(dm.db());
    m_binder = new FieldBinder(&set, this);
    const bool editable = m_params.editable();
    const bool admin = m_params.adminItemsEnabled() && editable;

    // sender in use and service telephone
    m_senderNo = new QLineEdit;
    m_senderNo->setObjectName(QStringLiteral("使用單位編號"));
    m_senderNo->setReadOnly(true);
    m_senderNo->setFocusPolicy(Qt::ClickFocus);
    m_senderNo->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("AAAAAAAAA")) + 12);
    m_sender = new QComboBox;
    m_sender->setObjectName(QStringLiteral("senderBox"));
    m_sender->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("中")) * 16);
    auto *phone = new QLineEdit;
    phone->setObjectName(QStringLiteral("顧客服務電話"));
    phone->setMaxLength(20);
    setChineseInput(phone, false);
    m_binder->bindLine(phone, QStringLiteral("顧客服務電話"));
    auto *head = new QGridLayout;
    head->addWidget(new QLabel(QStringLiteral("寄件人編號：")), 0, 0, Qt::AlignRight);
    head->addWidget(m_senderNo, 0, 1);
    head->addWidget(new QLabel(QStringLiteral("公司名稱：")), 0, 2, Qt::AlignRight);
    head->addWidget(m_sender, 0, 3);
    head->addWidget(new QLabel(QStringLiteral("顧客服務電話：")), 1, 0, Qt::AlignRight);
    head->addWidget(phone, 1, 1, 1, 2);
    head->setColumnStretch(3, 1);

    const auto recordBox = [&](const QString &field, const QString &caption, bool adminOnly) {
        auto *b = new QCheckBox(caption);
        b->setObjectName(field);
        if (field == QStringLiteral("啟動二十碼郵件編號"))
            // Numbers already printed or handed over would change: asked first.
            m_binder->bindCheck(b, field, [this](bool on) {
                guarded(m_dm, [this, on] { m_params.setTwentyDigitNumbers(on, m_dm.prompt()); });
            });
        else
            m_binder->bindCheck(b, field);
        m_boxes.insert(field, b);
        b->setProperty("adminOnly", adminOnly);
        return b;
    };

    // class switches
    auto *classes = new QGroupBox(QStringLiteral("功能設定"));
    classes->setObjectName(QStringLiteral("GroupBox功能設定"));
    auto *cg = new QGridLayout(classes);
    const QStringList captions = classSwitchCaptions();
    for (int i = 0; i < captions.size(); ++i)
        cg->addWidget(recordBox(QStringLiteral("F%1").arg(i + 1), captions[i], false), i / 4, i % 4);
    // The Word-merge class button of the main window.
    cg->addWidget(recordBox(QStringLiteral("F13"), QStringLiteral("13.Word套印"), false), int(captions.size()) / 4,
                  int(captions.size()) % 4);

    // print switches of the record
    auto *print = new QGroupBox(QStringLiteral("列印設定"));
    auto *pg = new QGridLayout(print);
    const struct {
        const char *field;
        const char *caption;
        bool adminOnly;
    } printSwitches[] = {
        {"彩色列印", "彩色列印", false},
        {"列印內附清單", "列印內附清單", false},
        {"內裝物品換頁列印", "內裝物品換頁列印", true},
        {"啟動託運總表批次功能", "啟動託運總表批次功能", true},
        {"列印交寄日期", "列印交寄日期", false},
        {"啟動二十碼郵件編號", "啟動二十碼郵件編號", true},
        {"單點多件折扣提示", "單點多件折扣提示", false},
        {"代收貨價勾選郵件種類", "列印代收貨款(五聯單)勾選郵件種類", false},
        {"列印郵資", "列印郵資", false},
    };
    int n = 0;
    for (const auto &s : printSwitches) {
        QCheckBox *b = recordBox(QString::fromUtf8(s.field), QString::fromUtf8(s.caption), s.adminOnly);
        pg->addWidget(b, n / 3, n % 3);
        ++n;
    }
    m_boxes.value(QStringLiteral("列印交寄日期"))->setToolTip(QStringLiteral("未打勾託運標籤將不會列印交寄日期"));
    recordBox(QStringLiteral("啟動多欄式地址"), QStringLiteral("啟動多欄式地址"), false)->hide();

    // [Restrict]
    auto *advanced = new QGroupBox(QStringLiteral("進階功能設定"));
    auto *av = new QVBoxLayout(advanced);
    const auto restrictBox = [&](const QString &key, const QString &caption) {
        auto *b = new QCheckBox(caption);
        b->setObjectName(key);
        b->setProperty("adminOnly", true);
        m_boxes.insert(key, b);
        return b;
    };
    auto *payee = restrictBox(QStringLiteral("payee24code"), QStringLiteral("啟用代收貨款24碼寄款人代號(郵件編號+客戶編號)"));
    m_payee24Note = new QLabel(SystemParameters::payee24Note());
    m_payee24Note->setObjectName(QStringLiteral("LabelPayee24"));
    m_payee24Note->setStyleSheet(QStringLiteral("QLabel { color: #c00000; }"));
    auto *row1 = new QHBoxLayout;
    row1->addWidget(payee);
    row1->addWidget(m_payee24Note);
    row1->addStretch(1);
    av->addLayout(row1);

    auto *receive = restrictBox(QStringLiteral("ReceivePay"), QStringLiteral("列印收件人繳納郵資專用託運單"));
    m_payTypes = new QWidget;
    auto *pt = new QHBoxLayout(m_payTypes);
    pt->setContentsMargins(0, 0, 0, 0);
    m_payType1 = new QRadioButton(QStringLiteral("寄件人為郵局特約戶"));
    m_payType1->setObjectName(QStringLiteral("ReceivePayType1"));
    m_payType2 = new QRadioButton(QStringLiteral("收件人為郵局特約戶  )"));
    m_payType2->setObjectName(QStringLiteral("ReceivePayType2"));
    for (QRadioButton *r : {m_payType1, m_payType2}) {
        r->setProperty("adminOnly", true);
        pt->addWidget(r);
    }
    auto *row2 = new QHBoxLayout;
    row2->setSpacing(2);
    row2->addWidget(receive);
    row2->addWidget(m_payTypes);
    row2->addStretch(1);
    av->addLayout(row2);

    auto *row3 = new QHBoxLayout;
    row3->addWidget(restrictBox(QStringLiteral("New98001312A"), QStringLiteral("新版代收貨款郵件詳情單")));
    row3->addWidget(restrictBox(QStringLiteral("NewPostalParcel"), QStringLiteral("新版國際包裹託運單(107.09)")));
    row3->addStretch(1);
    av->addLayout(row3);

    auto *row4 = new QHBoxLayout;
    row4->setSpacing(2);
    const char *versionCaptions[3] = {"105.05 版）", "108.03 版", "國際快捷託運單(111.07 版"};
    for (int tag : {2, 1, 0}) {
        auto *b = new QCheckBox(QString::fromUtf8(versionCaptions[tag]));
        b->setObjectName(QStringLiteral("PostalEMSKind%1").arg(tag));
        b->setProperty("adminOnly", true);
        m_versions[size_t(tag)] = b;
        row4->addWidget(b);
        connect(b, &QCheckBox::clicked, this, [this, tag](bool on) {
            m_params.versions.clicked(tag, on, m_versions[size_t(tag)]->isEnabled());
            for (int i = 0; i < 3; ++i)
                m_versions[size_t(i)]->setChecked(m_params.versions.ticked[size_t(i)]);
        });
    }
    row4->addStretch(1);
    av->addLayout(row4);

    auto *row5 = new QHBoxLayout;
    row5->addWidget(restrictBox(QStringLiteral("New2X2"), QStringLiteral("新版2X2地址名條(11307)")));
    row5->addWidget(restrictBox(QStringLiteral("New3X2"), QStringLiteral("新版3X2地址名條(11307)")));
    row5->addWidget(restrictBox(QStringLiteral("STDENVBarCode"), QStringLiteral("標準信封列印條碼")));
    row5->addWidget(restrictBox(QStringLiteral("STDENVCustomNO"), QStringLiteral("標準信封列印特約戶編號")));
    row5->addStretch(1);
    av->addLayout(row5);

    m_adminNote = new QLabel(SystemParameters::adminNote());
    m_adminNote->setObjectName(QStringLiteral("LabelAdmin"));
    m_adminNote->setStyleSheet(QStringLiteral("QLabel { color: #c00000; }"));

    m_defaults = new QPushButton(QStringLiteral("託運單預設值設定"));
    m_defaults->setObjectName(QStringLiteral("consignmentDefaultsButton"));
    auto *back = new QPushButton(QStringLiteral("回主晝面"));
    back->setObjectName(QStringLiteral("backButton"));
    for (QPushButton *b : {m_defaults, back})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_defaults);
    buttons->addStretch(1);
    buttons->addWidget(back);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(classes);
    layout->addWidget(print);
    layout->addWidget(advanced);
    layout->addWidget(m_adminNote);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // behaviour
    connect(payee, &QCheckBox::clicked, this, [this](bool on) {
        m_params.options.payee24code = on;
        m_payee24Note->setVisible(on);
        if (on)
            m_dm.prompt().box(SystemParameters::payee24Warning(), QStringLiteral("請注意!"), Buttons::Ok, Icon::Warning);
    });
    connect(receive, &QCheckBox::clicked, this, [this](bool on) {
        m_params.options.receivePay = on;
        showRestrict();
    });
    connect(m_payType1, &QRadioButton::clicked, this, [this] { m_params.options.receivePayType = 1; });
    connect(m_payType2, &QRadioButton::clicked, this, [this] { m_params.options.receivePayType = 2; });
    for (const char *key : {"New98001312A", "NewPostalParcel", "New2X2", "New3X2", "STDENVBarCode", "STDENVCustomNO"}) {
        const QString k = QString::fromUtf8(key);
        connect(m_boxes.value(k), &QCheckBox::clicked, this, [this, k](bool on) {
            RestrictOptions &o = m_params.options;
            if (k == QLatin1String("New98001312A"))
                o.new98001312A = on;
            else if (k == QLatin1String("NewPostalParcel"))
                o.newPostalParcel = on;
            else if (k == QLatin1String("New2X2"))
                o.new2X2 = on;
            else if (k == QLatin1String("New3X2"))
                o.new3X2 = on;
            else if (k == QLatin1String("STDENVBarCode"))
                o.stdEnvBarCode = on;
            else
                o.stdEnvCustomNo = on;
        });
    }
    connect(m_sender, &QComboBox::activated, this, [this](int i) {
        guarded(m_dm, [this, i] { m_params.chooseSender(m_sender->itemData(i).toString()); });
        refreshSender();
    });
    connect(m_defaults, &QPushButton::clicked, this, [this] {
        if (m_openDefaults) {
            m_openDefaults(this);
            return;
        }
        T託運單預設值設定Form form(m_dm, this);
        form.exec();
    });
    connect(back, &QPushButton::clicked, this, &QDialog::accept);

    // rights: the administrator items, or nothing at all without the right to edit
    m_binder->setEditable(editable);
    m_binder->refresh();
    const QList<QWidget *> adminItems = findChildren<QWidget *>();
    for (QWidget *w : adminItems)
        if (w->property("adminOnly").isValid())
            w->setEnabled(w->property("adminOnly").toBool() ? admin : editable);
    m_sender->setEnabled(editable);
    m_adminNote->setVisible(!admin);
    showRestrict();
    refreshSender();
}

TdefaultSetForm::~TdefaultSetForm() = default;

void TdefaultSetForm::showRestrict()
{
    const RestrictOptions &o = m_params.options;
    m_boxes.value(QStringLiteral("payee24code"))->setChecked(o.payee24code);
    m_payee24Note->setVisible(o.payee24code);
    QCheckBox *receive = m_boxes.value(QStringLiteral("ReceivePay"));
    receive->setChecked(o.receivePay);
    receive->setText(m_params.receivePayCaption());
    m_payTypes->setVisible(o.receivePay);
    m_payType1->setChecked(o.receivePayType == 1);
    m_payType2->setChecked(o.receivePayType != 1);
    m_boxes.value(QStringLiteral("New98001312A"))->setChecked(o.new98001312A);
    m_boxes.value(QStringLiteral("NewPostalParcel"))->setChecked(o.newPostalParcel);
    m_boxes.value(QStringLiteral("New2X2"))->setChecked(o.new2X2);
    m_boxes.value(QStringLiteral("New3X2"))->setChecked(o.new3X2);
    m_boxes.value(QStringLiteral("STDENVBarCode"))->setChecked(o.stdEnvBarCode);
    m_boxes.value(QStringLiteral("STDENVCustomNO"))->setChecked(o.stdEnvCustomNo);
    for (int i = 0; i < 3; ++i)
        m_versions[size_t(i)]->setChecked(m_params.versions.ticked[size_t(i)]);
}

void TdefaultSetForm::refreshSender()
{
    const QString chosen = m_params.chosenSender();
    m_sender->clear();
    for (const SenderPick &s : m_params.senders())
        m_sender->addItem(s.name.isEmpty() ? s.number : s.name, s.number);
    if (m_sender->findData(chosen) < 0 && !chosen.isEmpty())
        m_sender->addItem(chosen, chosen); // a number without a sender row
    m_sender->setCurrentIndex(m_sender->findData(chosen));
    m_senderNo->setText(chosen);
}

void TdefaultSetForm::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        guarded(m_dm, [this] { m_params.close(); });
    }
    QDialog::done(result);
}

} // namespace veldrin::gui
