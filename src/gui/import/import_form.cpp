#include "import_form.h"

#include "creat_zip_form.h"
#include "field_set_form.h"
#include "raw_rows_model.h"

#include "core/common/config_keys.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/mail_classes.h"
#include "core/office/workbook_reader.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace veldrin::gui {

namespace {
const QString kFilter = QStringLiteral("訂單檔 (*.csv *.txt *.xls *.xlsx *.CSV *.TXT *.XLS *.XLSX);;所有檔案 (*)");
} // namespace

TImportForm::TImportForm(Dm &dm, QWidget *parent) : TImportForm(dm, Mode::Menu, parent) {}

TImportForm::TImportForm(Dm &dm, Mode mode, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_mode(mode), m_session(dm, dm.prompt())
{
    setObjectName(mode == Mode::Menu ? QStringLiteral("TImportForm") : QStringLiteral("TReadForm1"));
    setWindowTitle(mode == Mode::Menu ? QStringLiteral("外部交寄資料匯入") : QStringLiteral("交寄資料匯入"));
    m_session.useDatabaseLookup();
    showCodes = [this](import::ImportSession &session, const QVector<import::RowIssue> &refused) {
        TCreatZipForm form(m_dm, session, refused, this);
        form.exec();
        return form.saved();
    };
    build();
    // the remembered file and format
    m_updating = true;
    m_source->setText(config::ImportPath.read(m_dm.MainConfig));
    fillFormats();
    if (m_mode == Mode::Menu) {
        fillSenders();
        fillClasses();
        m_date->setDate(m_dm.PostingDate.isValid() ? m_dm.PostingDate : QDate::currentDate());
    }
    m_updating = false;
    sourceChanged();
    resize(1180, 720);
}

void TImportForm::build()
{
    const bool menu = m_mode == Mode::Menu;
    auto *grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    int row = 0;

    grid->addWidget(new QLabel(QStringLiteral("1.來源檔名：")), row, 0);
    m_source = new QLineEdit;
    m_source->setObjectName(QStringLiteral("source"));
    connect(m_source, &QLineEdit::editingFinished, this, [this] { sourceChanged(); });
    grid->addWidget(m_source, row, 1, 1, 3);
    auto *browseButton = new QPushButton(QStringLiteral("瀏覽"));
    browseButton->setObjectName(QStringLiteral("browse"));
    connect(browseButton, &QPushButton::clicked, this, &TImportForm::browse);
    grid->addWidget(browseButton, row, 4);
    ++row;
    auto *supported = new QLabel(QStringLiteral("支援檔案：*.TXT  *.CSV  *.XLS  *..XLSX"));
    grid->addWidget(supported, row, 1);
    m_sheetLabel = new QLabel(QStringLiteral("工作表："));
    m_sheet = new QComboBox;
    m_sheet->setObjectName(QStringLiteral("sheet"));
    m_sheet->setMinimumWidth(160);
    grid->addWidget(m_sheetLabel, row, 2, Qt::AlignRight);
    grid->addWidget(m_sheet, row, 3);
    ++row;

    grid->addWidget(new QLabel(menu ? QStringLiteral("2.訂單(交寄)資料匯入格式") : QStringLiteral("2.訂單(交寄)資料格式")), row, 0);
    m_format = new QComboBox;
    m_format->setObjectName(QStringLiteral("format"));
    m_format->setMinimumWidth(260);
    connect(m_format, &QComboBox::textActivated, this, [this](const QString &name) { formatChosen(name); });
    grid->addWidget(m_format, row, 1);
    auto *formats = new QPushButton(menu ? QStringLiteral("匯入格式設定") : QStringLiteral("格式設定"));
    formats->setObjectName(QStringLiteral("editFormats"));
    connect(formats, &QPushButton::clicked, this, &TImportForm::editFormats);
    grid->addWidget(formats, row, 2);
    ++row;

    if (menu) {
        auto *who = new QHBoxLayout;
        who->addWidget(new QLabel(QStringLiteral("寄件人編號")));
        m_senderNo = new QLineEdit;
        m_senderNo->setObjectName(QStringLiteral("senderNo"));
        m_senderNo->setReadOnly(true);
        m_senderNo->setMaximumWidth(90);
        who->addWidget(m_senderNo);
        m_sender = new QComboBox;
        m_sender->setObjectName(QStringLiteral("sender"));
        m_sender->setMinimumWidth(240);
        connect(m_sender, &QComboBox::currentIndexChanged, this, [this](int i) { senderChosen(i); });
        who->addWidget(m_sender);
        who->addSpacing(20);
        who->addWidget(new QLabel(QStringLiteral("交寄日期")));
        m_date = new QDateEdit;
        m_date->setObjectName(QStringLiteral("date"));
        m_date->setCalendarPopup(true);
        m_date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        connect(m_date, &QDateEdit::dateChanged, this, [this](const QDate &d) { dateChosen(d); });
        who->addWidget(m_date);
        who->addSpacing(20);
        who->addWidget(new QLabel(QStringLiteral("郵件揰類：")));
        m_class = new QComboBox;
        m_class->setObjectName(QStringLiteral("mailClass"));
        m_class->setMinimumWidth(140);
        connect(m_class, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_updating && chosenClass() >= 0)
                import::makeClassCurrent(m_dm, chosenClass());
        });
        who->addWidget(m_class);
        who->addStretch(1);
        grid->addLayout(who, row, 0, 1, 5);
        ++row;
    }

    auto *heading = new QGroupBox(QStringLiteral("首行"));
    auto *h = new QHBoxLayout(heading);
    m_withoutHeading = new QRadioButton(QStringLiteral("不含欄位名稱"));
    m_withoutHeading->setObjectName(QStringLiteral("withoutHeading"));
    m_withHeading = new QRadioButton(QStringLiteral("含欄位名稱"));
    m_withHeading->setObjectName(QStringLiteral("withHeading"));
    m_withHeading->setChecked(true);
    auto *group = new QButtonGroup(this);
    group->addButton(m_withoutHeading);
    group->addButton(m_withHeading);
    h->addWidget(m_withoutHeading);
    h->addWidget(m_withHeading);
    auto *open = new QPushButton(QStringLiteral("3.開啟檔案"));
    open->setObjectName(QStringLiteral("openFile"));
    connect(open, &QPushButton::clicked, this, &TImportForm::openFile);
    auto *start = new QPushButton(QStringLiteral("4.開始轉換"));
    start->setObjectName(QStringLiteral("convert"));
    connect(start, &QPushButton::clicked, this, &TImportForm::convert);
    for (QPushButton *b : {open, start})
        b->setMinimumSize(140, 40);
    auto *actions = new QHBoxLayout;
    actions->addWidget(heading);
    actions->addStretch(1);
    actions->addWidget(open);
    actions->addWidget(start);

    m_rawModel = new RawRowsModel(m_session.raw(), this);
    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("rawRows"));
    m_grid->setModel(m_rawModel);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setDefaultSectionSize(120);
    m_grid->verticalHeader()->setVisible(true); // row numbers

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(actions);
    layout->addWidget(m_grid, 1);

    const bool editable = m_dm.EditRight != 0;
    start->setEnabled(editable);
}

// ---- lists

void TImportForm::fillFormats()
{
    const bool was = m_updating;
    m_updating = true;
    Dataset &formats = m_dm.cds資料匯入格式;
    if (!formats.isOpen())
        formats.open(m_dm.db());
    const QString remembered = config::ImportFormatName.read(m_dm.MainConfig);
    m_format->clear();
    m_format->addItems(import::formatNames(formats));
    const int i = m_format->findText(remembered);
    m_format->setCurrentIndex(i >= 0 ? i : (m_format->count() > 0 ? 0 : -1));
    if (i >= 0)
        formats.locate(QStringLiteral("格式名稱"), {remembered}, 0);
    m_updating = was;
}

void TImportForm::fillSenders()
{
    const Dataset &senders = m_dm.cdsSender;
    m_sender->clear();
    int current = -1;
    if (senders.isOpen())
        for (int r = 0; r < senders.recordCount(); ++r) {
            const QString no = senders.valueAt(r, QStringLiteral("使用單位編號")).toString();
            m_sender->addItem(senders.valueAt(r, QStringLiteral("公司名稱")).toString(), no);
            if (no == m_dm.CurrentSenderNo())
                current = r;
        }
    m_sender->setCurrentIndex(current);
    m_senderNo->setText(m_dm.CurrentSenderNo());
}

void TImportForm::fillClasses()
{
    // the classes whose main-menu switch F1 … F12 is on
    m_class->clear();
    const Dataset &set = m_dm.cdsdefaultSet;
    for (int k = 0; k < BuiltInMailClassCount; ++k) {
        const QString sw = QStringLiteral("F%1").arg(k + 1);
        if (set.isOpen() && !set.isEmpty() && set.hasField(sw) && set.boolean(sw))
            m_class->addItem(MailClassNames[k].toString(), k);
    }
    m_class->setCurrentIndex(m_class->count() > 0 ? 0 : -1);
    if (chosenClass() >= 0)
        import::makeClassCurrent(m_dm, chosenClass());
}

int TImportForm::chosenClass() const
{
    if (m_mode == Mode::Workspace)
        return m_dm.MailClassIndex;
    return m_class && m_class->currentIndex() >= 0 ? m_class->currentData().toInt() : -1;
}

// ---- events

void TImportForm::sourceChanged()
{
    // a workbook with several sheets offers them; the first is read by default
    const QString path = m_source->text().trimmed();
    QStringList sheets;
    if (!path.isEmpty() && import::sourceKindOf(path) == import::SourceKind::Workbook || office::workbookKindOf(path) != office::WorkbookKind::Unknown) {
        try {
            sheets = office::sheetNames(path);
        } catch (const office::WorkbookError &) {
            // said when the file is opened
        }
    }
    m_sheet->clear();
    m_sheet->addItems(sheets);
    m_sheet->setVisible(sheets.size() > 1);
    m_sheetLabel->setVisible(sheets.size() > 1);
}

void TImportForm::browse()
{
    const QString current = m_source->text().trimmed();
    const auto path = m_dm.prompt().openFile(QStringLiteral("開啟檔案"), current.isEmpty() ? QString() : QFileInfo(current).absolutePath(),
                                             kFilter);
    if (!path || path->isEmpty())
        return;
    m_source->setText(*path);
    config::ImportPath.write(m_dm.MainConfig, *path);
    sourceChanged();
}

void TImportForm::formatChosen(const QString &name)
{
    if (m_updating)
        return;
    config::ImportFormatName.write(m_dm.MainConfig, name);
    m_dm.cds資料匯入格式.locate(QStringLiteral("格式名稱"), {name}, 0);
}

void TImportForm::senderChosen(int index)
{
    if (m_updating || index < 0)
        return;
    const QString no = m_sender->itemData(index).toString();
    Dataset &set = m_dm.cdsdefaultSet;
    try {
        if (set.isOpen() && !set.isEmpty() && set.text(QStringLiteral("使用單位編號")) != no && !set.isReadOnly()) {
            set.setValue(QStringLiteral("使用單位編號"), no);
            set.post();
        }
        m_dm.cdsSender.locate(QStringLiteral("使用單位編號"), {no}, 0);
    } catch (const std::exception &e) {
        m_dm.prompt().error(QString::fromUtf8(e.what()));
    }
    m_senderNo->setText(m_dm.CurrentSenderNo());
}

void TImportForm::dateChosen(const QDate &date)
{
    if (m_updating || !date.isValid() || date == m_dm.PostingDate)
        return;
    if (m_dm.cdsPostalStory.isOpen() && !m_dm.SaveChanges(m_dm.cdsPostalStory)) {
        m_updating = true;
        m_date->setDate(m_dm.PostingDate);
        m_updating = false;
        return;
    }
    m_dm.PostingDate = date;
    if (m_dm.cdsPostalStory.isOpen())
        m_dm.LoadPostings(0);
}

void TImportForm::editFormats()
{
    TFieldSetForm form(m_dm, m_session.raw(), this);
    form.exec();
    fillFormats();
}

void TImportForm::openFile()
{
    const QString path = m_source->text().trimmed();
    if (!path.isEmpty())
        config::ImportPath.write(m_dm.MainConfig, path);
    import::ReadOptions options;
    options.hasHeading = m_withHeading->isChecked();
    options.sheet = qMax(0, m_sheet->currentIndex());
    const import::ReadResult r = m_session.open(path, options);
    m_rawModel->reload();
    if (r.cancelled) {
        m_dm.prompt().info(QStringLiteral("已停止讀入，沒有讀入任何資料"));
        return;
    }
    if (!r.ok) {
        m_dm.prompt().error(r.error);
        return;
    }
    QString message = import::readCountMessage(m_session.raw());
    if (!r.note.isEmpty())
        message += u'\n' + r.note;
    m_dm.prompt().info(message);
}

void TImportForm::convert()
{
    Prompt &prompt = m_dm.prompt();
    const auto format = import::findFormat(m_dm.cds資料匯入格式, m_format->currentText());
    const import::ImportFormat chosen = format.value_or(import::ImportFormat());
    if (const QString refusal = m_session.checkConvert(chosen); !refusal.isEmpty()) {
        prompt.info(refusal);
        return;
    }
    const int k = chosenClass();
    if (k < 0 || k >= BuiltInMailClassCount) {
        prompt.info(QStringLiteral("請選擇郵件種類"));
        return;
    }
    if (!prompt.confirm(import::importQuestion(m_dm, k, m_dm.CurrentSenderNo(), chosen.name, m_session.raw().hasHeading())))
        return;
    import::makeClassCurrent(m_dm, k);
    import::ConvertResult c;
    try {
        c = m_session.convert(chosen, {k, m_dm.PostingDate, m_dm.CurrentSenderNo()});
    } catch (const std::exception &e) {
        prompt.error(QString::fromUtf8(e.what()));
        return;
    }
    if (c.cancelled)
        return;
    if (!c.ok) {
        prompt.info(c.error);
        return;
    }
    // Orders posted already on that day may be left out first.
    if (c.rows > 0 && !m_session.skipPostedOrders())
        return;
    const QVector<import::RowIssue> dropped = m_session.droppedRows();
    if (m_dm.cds資料匯入暫存檔.recordCount() == 0) {
        QStringList lines;
        for (int i = 0; i < dropped.size() && i < 20; ++i)
            lines << import::issueLine(dropped[i]);
        prompt.info(QStringLiteral("沒有可匯入的資料\n") + lines.join(u'\n'));
        return;
    }
    if (showCodes && showCodes(m_session, dropped)) {
        prompt.info(QStringLiteral("資料轉換成功!"));
        accept();
    }
}

void TImportForm::done(int result)
{
    for (Dataset *ds : {&m_dm.cdsdefaultSet, &m_dm.cdsPostalStory})
        if (ds->isOpen())
            m_dm.SaveChanges(*ds);
    QDialog::done(result);
}

TReadForm1::TReadForm1(Dm &dm, QWidget *parent) : TImportForm(dm, Mode::Workspace, parent) {}

bool showWorkspaceImport(Dm &dm, QWidget *parent)
{
    TReadForm1 form(dm, parent);
    form.exec();
    return form.saved();
}

} // namespace veldrin::gui
