#pragma once
// A data module on a fresh database folder for the shell tests: the
// delivered data, the built-in users, a few mail classes and the record rules.
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/record_rules.h"

#include <QTemporaryDir>
#include <memory>

namespace veldrin::test {

struct ShellFixture {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    std::unique_ptr<Dm> dm;

    explicit ShellFixture(int editRight = 1, bool open = true)
    {
        dm = std::make_unique<Dm>(prompt, dir.filePath(QStringLiteral("Product")));
        dm->SetUpDatabaseIn(dir.filePath(QStringLiteral("DB")));
        // Classes used by the tests: a domestic one with defaults, two
        // international ones sharing an empty code, a Word-merge one.
        const auto cls = [&](int seq, const char *code, const char *name, int app) {
            dm->db().exec(QStringLiteral("insert or replace into 郵件種類 (序號, 類別, 郵件代號, 郵件名稱, AppClass, 約定到達時間, 運送範圍, "
                                         "內裝物品, 重量, 郵資, 郵件種類小, 資費計算方式, 長, 寬, 高, 文件, 禮品, 貨樣, 商品, 其他, 退貨) "
                                         "values (:s, :n, :c, :n, :a, :t, 1, :memo, 1.5, :fee, 1, 1, '30', ' 20', 'x', 1, 0, 1, 0, 0, 1)"),
                          {{QStringLiteral("s"), seq}, {QStringLiteral("n"), QString::fromUtf8(name)},
                           {QStringLiteral("c"), QString::fromUtf8(code)}, {QStringLiteral("a"), app},
                           {QStringLiteral("t"), seq % 4}, {QStringLiteral("memo"), QStringLiteral("書籍%1").arg(seq)},
                           {QStringLiteral("fee"), 100 + seq}});
        };
        cls(0, "78", "掛號包裹", 0);
        cls(3, "18", "普掛函件", 0);
        cls(8, "", "國際快捷", 1);
        cls(10, "", "兩岸小包", 1);
        cls(21, "W1", "各類郵件", 2);
        cls(22, "W2", "平信", 2);
        dm->db().exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號) values ('A01', '寄件公司', '100999')"));
        dm->EditRight = editRight;
        installRecordRules(*dm);
        if (open)
            dm->OpenAll();
    }

    int count(const QString &table) const
    {
        return dm->db().scalar(QStringLiteral("select count(*) from \"%1\"").arg(table)).toInt();
    }
};

} // namespace veldrin::test
