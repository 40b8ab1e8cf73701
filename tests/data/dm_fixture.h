#pragma once
// A data module on a fresh database folder, opened with the given edit
// right; beforeOpen adds rows the datasets should see when they open. Under
// `ctest -L postgres` (VELDRIN_PG_TEST set) the main database is a fresh one
// on the test server; the local files stay in the folder.
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "support/pg_test_server.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace veldrin::test {

struct DmFixture {
    QTemporaryDir home;
    ScriptedPrompt prompt;
    std::unique_ptr<Dm> dm;

    explicit DmFixture(int editRight = 1, const std::function<void(Dm &)> &beforeOpen = {})
    {
        dm = std::make_unique<Dm>(prompt, home.path());
        QString why;
        const QString server = pgTestServer(&why);
        if (server.isEmpty())
            dm->SetUpDatabaseIn(home.filePath(QStringLiteral("DB")));
        else
            dm->SetUpDatabaseOn(freshPgDatabase(server), home.filePath(QStringLiteral("DB")));
        if (beforeOpen)
            beforeOpen(*dm);
        dm->EditRight = editRight;
        dm->OpenAll();
    }
};

} // namespace veldrin::test
