#pragma once
// A data module over a fresh database folder (no sender yet), the record
// rules and the master-data rules installed, opened with the given right.
// Under `ctest -L postgres` (VELDRIN_PG_TEST set) the main database is a
// fresh one on the test server; the local files stay in the folder.
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/record_rules.h"
#include "core/masterdata/masterdata_rules.h"
#include "support/database_template.h"
#include "support/pg_main_database.h"

#include <QTemporaryDir>
#include <memory>

namespace mdtest {

using namespace veldrin;

struct Fixture {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    std::unique_ptr<Dm> dm;

    explicit Fixture(int editRight = 2)
    {
        const QString db = dir.filePath(QStringLiteral("db"));
        test::copyDatabaseTemplate(db);
        dm = std::make_unique<Dm>(prompt, dir.filePath(QStringLiteral("product")));
        test::setUpMainDatabase(*dm, db);
        installRecordRules(*dm);
        masterdata::installMasterDataRules(*dm);
        dm->EditRight = editRight;
        dm->OpenAll();
    }

    QString dbFolder() const { return dir.filePath(QStringLiteral("db")); }

    int count(const QString &sql) const { return dm->db().scalar(sql).toInt(); }

    void addCategory(const QString &name)
    {
        dm->db().exec(QStringLiteral("insert into 收件人類別 (客戶類別) values (:n)"), {{QStringLiteral("n"), name}});
        dm->cdsCustomerClass.refresh();
    }

    // A recipient written straight to the table; `category` as it is stored.
    void addRecipient(const QString &number, const QString &name, const QString &category = {},
                      const QString &address = QStringLiteral("台北市中正區重慶南路一段122號"))
    {
        dm->db().exec(QStringLiteral("insert into 收件人資料 (客戶編號, 客戶名稱, 客戶類別, 地址, 電話, 手機) "
                                     "values (:n, :name, :c, :a, '02-2311', '0912')"),
                      {{QStringLiteral("n"), number}, {QStringLiteral("name"), name},
                       {QStringLiteral("c"), category.isEmpty() ? QVariant() : QVariant(category)},
                       {QStringLiteral("a"), address}});
        dm->cdsCustomer.refresh();
    }

    QString classNo(const QString &category) const
    {
        return dm->db()
            .scalar(QStringLiteral("select ClassNO from 收件人類別 where 客戶類別 = :n"), {{QStringLiteral("n"), category}})
            .toString();
    }
};

} // namespace mdtest
