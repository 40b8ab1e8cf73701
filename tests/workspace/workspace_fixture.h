#pragma once
// A data module over a fresh database folder with one sender (A01, posting
// office 100999 unless told otherwise), the record rules installed, the
// edit right given and a mail class chosen. Under `ctest -L postgres`
// (VELDRIN_PG_TEST set) the main database is a fresh one on the test
// server instead (a copy of one built with the schema once per run); the
// local files stay in the folder.
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/mail_classes.h"
#include "core/data/postage.h"
#include "core/data/record_rules.h"
#include "support/database_template.h"
#include "support/pg_test_server.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace wstest {

using namespace veldrin;

// A fresh server database with the schema and delivered data: a copy of one
// built once per run (building the schema on the server takes a second).
inline QString freshWorkspaceDatabase(const QString &server)
{
    static QString built; // its name
    static QAtomicInt counter;
    const QString prefix = QStringLiteral("w%1_").arg(QCoreApplication::applicationPid());
    if (built.isEmpty()) {
        const QString conn = test::freshPgDatabase(server);
        if (conn.isEmpty())
            return {};
        {
            QTemporaryDir d;
            ScriptedPrompt p;
            Dm dm(p, d.filePath(QStringLiteral("product")));
            test::copyDatabaseTemplate(d.filePath(QStringLiteral("db")));
            dm.SetUpDatabaseOn(conn, d.filePath(QStringLiteral("db")));
        } // a database is copied only while nobody is connected to it
        built = conn.section(QStringLiteral("dbname="), -1);
    }
    const QString name = prefix + QString::number(counter.fetchAndAddRelaxed(1));
    PGconn *c = PQconnectdb(server.toUtf8().constData());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PGresult *r = PQexec(c, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, built).toUtf8().constData());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            qWarning("%s", PQresultErrorMessage(r));
        PQclear(r);
    }
    PQfinish(c);
    return ok ? server + QStringLiteral(" dbname=") + name : QString();
}

struct Fixture {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    std::unique_ptr<Dm> dm;
    QString connection; // the server database; empty on SQLite

    explicit Fixture(int mailClass = 0, const QString &office = QStringLiteral("100999"))
    {
        dm = std::make_unique<Dm>(prompt, dir.filePath(QStringLiteral("product")));
        test::copyDatabaseTemplate(dir.filePath(QStringLiteral("db")));
        QString why;
        const QString server = test::pgTestServer(&why);
        if (server.isEmpty()) {
            dm->SetUpDatabaseIn(dir.filePath(QStringLiteral("db")));
        } else {
            connection = freshWorkspaceDatabase(server);
            if (connection.isEmpty())
                throw DbError(QStringLiteral("the PostgreSQL test server does not answer"));
            dm->SetUpDatabaseOn(connection, dir.filePath(QStringLiteral("db")));
        }
        dm->db().exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號) values ('A01', '寄件公司', :o)"),
                      {{QStringLiteral("o"), office.isEmpty() ? QVariant() : QVariant(office)}});
        openWorkspace(mailClass);
    }

    // A second workstation on the database of another fixture, showing the
    // same day and class.
    struct SameDatabaseAs {
        const Fixture &other;
    };
    explicit Fixture(SameDatabaseAs same) : connection(same.other.connection)
    {
        dm = std::make_unique<Dm>(prompt, dir.filePath(QStringLiteral("product")));
        if (connection.isEmpty()) {
            dm->SetUpDatabaseIn(same.other.dir.filePath(QStringLiteral("db")));
        } else {
            test::copyDatabaseTemplate(dir.filePath(QStringLiteral("db")));
            dm->SetUpDatabaseOn(connection, dir.filePath(QStringLiteral("db")));
        }
        openWorkspace(same.other.dm->MailClassIndex);
    }

    void openWorkspace(int mailClass)
    {
        installRecordRules(*dm);
        dm->EditRight = 1;
        dm->OpenAll();
        ensurePostingCalcFields(*dm);
        dm->PostingDate = QDate(2024, 3, 5);
        setClass(mailClass);
    }

    void setClass(int k)
    {
        dm->MailClassIndex = k;
        dm->MailClassCode = MailClassCodes[k].toString();
        dm->MailClassName = MailClassNames[k].toString();
        dm->MailGroup = k <= 6 ? 0 : 1;
        dm->ApplyFilter(dm->cdsPostalClass, QStringLiteral("序號 = %1").arg(k));
        dm->LoadPostings(0);
    }

    // A recipient straight into the table; the list is read again.
    void addRecipient(const QString &number, const QString &name, const QString &address = QStringLiteral("台北市中正區重慶南路一段1號"),
                      const QString &zip = QStringLiteral("10045"), const QString &category = {})
    {
        dm->db().exec(QStringLiteral("insert into 收件人資料 (客戶編號, 客戶名稱, 地址, 郵遞區號5, 電話, 手機, 國名, 客戶類別) "
                                     "values (:n, :name, :a, :z, '02-1234', '0912', '台灣', :c)"),
                      {{QStringLiteral("n"), number}, {QStringLiteral("name"), name}, {QStringLiteral("a"), address},
                       {QStringLiteral("z"), zip}, {QStringLiteral("c"), category.isEmpty() ? QVariant() : QVariant(category)}});
        dm->cdsCustomer.refresh();
    }

    // A posting of the chosen class and day for the sender in use.
    void addPosting(const QString &name, const QString &pieces = {}, const QDate &date = {})
    {
        Dataset &p = dm->cdsPostalStory;
        p.append();
        p.setValue(QStringLiteral("客戶名稱"), name);
        if (!pieces.isEmpty())
            p.setValue(QStringLiteral("件數編號"), pieces);
        if (date.isValid())
            p.setValue(QStringLiteral("交寄日期"), date);
        p.post();
    }

    QStringList column(const QString &field) const
    {
        QStringList values;
        const Dataset &p = dm->cdsPostalStory;
        for (int r = 0; r < p.recordCount(); ++r)
            values << p.valueAt(r, field).toString();
        return values;
    }

    int storedPostings() const
    {
        return dm->db().scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔")).toInt();
    }
};

} // namespace wstest
