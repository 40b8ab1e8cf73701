#include "database_location_form.h"

#include "core/data/data_module.h"

#include "gui/common/exception_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace veldrin::gui {

DatabaseLocationForm::DatabaseLocationForm(Dm &dm, LocationContext context, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_session(dm, context)
{
    setWindowTitle(QStringLiteral("設定資料庫路徑"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("選擇Veldrin.db的路徑"), this));
    auto *row = new QHBoxLayout;
    m_folder = new QLineEdit(m_session.folder(), this);
    m_folder->setObjectName(QStringLiteral("path"));
    m_folder->setMinimumWidth(380);
    auto *browse = new QPushButton(QStringLiteral("瀏覽"), this);
    browse->setAutoDefault(false);
    row->addWidget(m_folder, 1);
    row->addWidget(browse);
    v->addLayout(row);
    auto *buttons = new QHBoxLayout;
    m_ok = new QPushButton(QStringLiteral("確認"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    m_ok->setDefault(true);
    cancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    v->addLayout(buttons);

    connect(m_folder, &QLineEdit::textChanged, this, [this](const QString &t) { m_session.setFolder(t); });
    connect(browse, &QPushButton::clicked, this, [this] {
        if (m_session.browse())
            m_folder->setText(m_session.folder());
    });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        setEnabled(false);
        const bool close = deliverShowingExceptions(m_dm.prompt(), [this] { return m_session.apply(); });
        setEnabled(true);
        if (close)
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace veldrin::gui
