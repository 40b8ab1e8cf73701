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

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace wstest {

using namespace veldrin;

// Server databases for the fixtures. One is built with the schema and
// delivered data per run, with a copy of that data in a schema of its own;
// a fixture takes a free database emptied and filled again from that copy
// (a tenth of the time a new database takes), or a new copy of the built
// one when none is free or one cannot be reset.
class ServerDatabases {
public:
    static ServerDatabases &instance()
    {
        static ServerDatabases pool;
        return pool;
    }

    QString take(const QString &server)
    {
        if (m_built.isEmpty() && !build(server))
            return {};
        while (!m_free.isEmpty()) {
            const QString name = m_free.takeLast();
            if (reset(server + QStringLiteral(" dbname=") + name))
                return server + QStringLiteral(" dbname=") + name;
        }
        const QString name = QStringLiteral("w%1_%2").arg(QCoreApplication::applicationPid()).arg(m_count++);
        if (!run(server, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, m_built)))
            return {};
        return server + QStringLiteral(" dbname=") + name;
    }

    // Back once nobody uses it any more.
    void give(const QString &connection) { m_free << connection.section(QStringLiteral("dbname="), -1); }

    ~ServerDatabases()
    {
        for (PGconn *c : std::as_const(m_open))
            PQfinish(c);
    }

private:
    // Each database's reset runs on a connection kept open for it (a new
    // connection costs more than the reset); idle, it holds no locks.
    bool reset(const QString &connection)
    {
        PGconn *&c = m_open[connection];
        if (!c || PQstatus(c) != CONNECTION_OK) {
            PQfinish(c);
            c = PQconnectdb(connection.toUtf8().constData());
        }
        PGresult *r = PQexec(c, m_reset.toUtf8().constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok)
            qWarning("%s", PQresultErrorMessage(r));
        PQclear(r);
        return ok;
    }

    static bool run(const QString &connection, const QString &sql, QString *out = nullptr)
    {
        PGconn *c = PQconnectdb(connection.toUtf8().constData());
        bool ok = PQstatus(c) == CONNECTION_OK;
        if (ok) {
            PGresult *r = PQexec(c, sql.toUtf8().constData());
            ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
            if (ok && out && PQntuples(r) > 0)
                *out = QString::fromUtf8(PQgetvalue(r, 0, 0));
            if (!ok)
                qWarning("%s", PQresultErrorMessage(r));
            PQclear(r);
        }
        PQfinish(c);
        return ok;
    }

    bool build(const QString &server)
    {
        const QString conn = test::freshPgDatabase(server);
        if (conn.isEmpty())
            return false;
        {
            QTemporaryDir d;
            ScriptedPrompt p;
            Dm dm(p, d.filePath(QStringLiteral("product")));
            test::copyDatabaseTemplate(d.filePath(QStringLiteral("db")));
            dm.SetUpDatabaseOn(conn, d.filePath(QStringLiteral("db")));
        } // a database is copied only while nobody is connected to it
        // The reset: every table emptied and filled from the copy, the
        // identities set where they stood; refused (so the database is left
        // aside) when a test changed the tables' columns.
        QString reset;
        const QString shape = QStringLiteral("select count(*) || ':' || sum(hashtext(table_name || '.' || column_name)) "
                                             "from information_schema.columns where table_schema = 'public'");
        QString columns;
        if (!run(conn, shape, &columns))
            return false;
        // (built by concatenation: format()'s %1$I is no place for QString::arg)
        const QString script = QStringLiteral("select 'DO $$ BEGIN IF (' || $q$") + shape + QStringLiteral("$q$ || ') <> ''")
            + columns + QStringLiteral("'' THEN RAISE EXCEPTION ''columns changed''; END IF; END $$;'"
            " || ' SET lock_timeout = ''5s''; TRUNCATE ' || string_agg(format('public.%I', tablename), ', ') || ' RESTART IDENTITY; '"
            " || string_agg(format('INSERT INTO public.%1$I SELECT * FROM pristine.%1$I;', tablename), ' ')"
            " || coalesce((select string_agg(format(' SELECT setval(%L, %s);', schemaname || '.' || quote_ident(sequencename), last_value), '')"
            "              from pg_sequences where schemaname = 'public' and last_value is not null), '')"
            " from pg_tables where schemaname = 'public'");
        if (!run(conn, script, &reset))
            return false;
        const QString copy = QStringLiteral(
            "select 'CREATE SCHEMA pristine; ' || string_agg(format('CREATE TABLE pristine.%1$I AS TABLE public.%1$I;', tablename), ' ')"
            " from pg_tables where schemaname = 'public'");
        QString makeCopy;
        if (!run(conn, copy, &makeCopy) || !run(conn, makeCopy))
            return false;
        m_reset = reset;
        m_built = conn.section(QStringLiteral("dbname="), -1);
        return true;
    }

    QString m_built, m_reset;
    QStringList m_free;
    QHash<QString, PGconn *> m_open;
    int m_count = 0;
};

struct Fixture {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    std::unique_ptr<Dm> dm;
    QString connection; // the server database; empty on SQLite
    bool owner = false;  // gives it back at the end

    explicit Fixture(int mailClass = 0, const QString &office = QStringLiteral("100999"))
    {
        dm = std::make_unique<Dm>(prompt, dir.filePath(QStringLiteral("product")));
        test::copyDatabaseTemplate(dir.filePath(QStringLiteral("db")));
        QString why;
        const QString server = test::pgTestServer(&why);
        if (server.isEmpty()) {
            dm->SetUpDatabaseIn(dir.filePath(QStringLiteral("db")));
        } else {
            connection = ServerDatabases::instance().take(server);
            owner = true;
            if (connection.isEmpty())
                throw DbError(QStringLiteral("the PostgreSQL test server does not answer"));
            dm->SetUpDatabaseOn(connection, dir.filePath(QStringLiteral("db")));
        }
        dm->db().exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號) values ('A01', '寄件公司', :o)"),
                      {{QStringLiteral("o"), office.isEmpty() ? QVariant() : QVariant(office)}});
        openWorkspace(mailClass);
    }

    ~Fixture()
    {
        dm.reset();
        if (owner)
            ServerDatabases::instance().give(connection);
    }
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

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
        dm->cdsPostalClass.applyFilter(QStringLiteral("序號 = %1").arg(k));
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
