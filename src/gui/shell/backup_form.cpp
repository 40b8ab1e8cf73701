#include "backup_form.h"

#include "core/data/data_module.h"

#include "gui/common/exception_box.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace veldrin::gui {

namespace {

QPushButton *button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(text);
    b->setAutoDefault(false);
    return b;
}

// One page: caption, path field with "瀏覽", an optional note, "確認" and "取消".
QWidget *pathPage(const QString &caption, QLineEdit *&edit, QPushButton *&browse, QPushButton *&ok,
                  QPushButton *&cancel, const QString &note)
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->addWidget(new QLabel(caption, page));
    auto *row = new QHBoxLayout;
    edit = new QLineEdit(page);
    edit->setObjectName(caption);
    edit->setMinimumWidth(360);
    browse = button(QStringLiteral("瀏覽"), page);
    row->addWidget(edit, 1);
    row->addWidget(browse);
    v->addLayout(row);
    if (!note.isEmpty()) {
        auto *label = new QLabel(note, page);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: red;"));
        v->addWidget(label);
    }
    v->addStretch();
    auto *buttons = new QHBoxLayout;
    ok = button(QStringLiteral("確認"), page);
    cancel = button(QStringLiteral("取消"), page);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    return page;
}

} // namespace

TBackUpForm::TBackUpForm(Dm &dm, QWidget *parent) : QDialog(parent), m_dm(dm), m_session(dm)
{
    setWindowTitle(QStringLiteral("資料備份、還原"));
    m_pages = new QTabWidget(this);
    m_pages->addTab(backupPage(), QStringLiteral("資料備份"));
    m_pages->addTab(restorePage(), QStringLiteral("還原"));
    m_pages->setCurrentIndex(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    resize(520, 240);
}

QWidget *TBackUpForm::backupPage()
{
    QPushButton *browse = nullptr, *cancel = nullptr;
    QWidget *page = pathPage(QStringLiteral("備份目的路徑："), m_backupFolder, browse, m_backupOk, cancel,
                             QStringLiteral("*當您使用WinRAR等軟體，去查看備份後檔案，如軟體本身不支援Unicode(萬國碼)，"
                                            "看到亂碼之檔案屬正常情形，並不影響系統正常運作。"));
    m_backupFolder->setText(m_session.backupFolder());
    connect(m_backupFolder, &QLineEdit::textChanged, this, [this](const QString &t) { m_session.setBackupFolder(t); });
    connect(browse, &QPushButton::clicked, this, [this] {
        if (m_session.browseBackupFolder())
            m_backupFolder->setText(m_session.backupFolder());
    });
    connect(m_backupOk, &QPushButton::clicked, this, [this] { run([this] { return m_session.backup(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return page;
}

QWidget *TBackUpForm::restorePage()
{
    QPushButton *browse = nullptr, *cancel = nullptr;
    QWidget *page = pathPage(QStringLiteral("原備份路徑："), m_restoreArchive, browse, m_restoreOk, cancel, QString());
    m_restoreArchive->setText(m_session.restoreArchive());
    connect(m_restoreArchive, &QLineEdit::textChanged, this, [this](const QString &t) { m_session.setRestoreArchive(t); });
    connect(browse, &QPushButton::clicked, this, [this] {
        if (m_session.browseRestoreArchive())
            m_restoreArchive->setText(m_session.restoreArchive());
    });
    connect(m_restoreOk, &QPushButton::clicked, this, [this] { run([this] { return m_session.restore(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return page;
}

void TBackUpForm::run(const std::function<bool()> &command)
{
    setEnabled(false);
    deliverShowingExceptions(m_dm.prompt(), command);
    setEnabled(true);
}

} // namespace veldrin::gui
