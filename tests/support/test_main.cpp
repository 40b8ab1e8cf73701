#include "test_main.h"

#include "core/address/zip_database.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <cstdio>

namespace veldrin::test {
std::vector<Registration> &registry()
{
    static std::vector<Registration> r;
    return r;
}
} // namespace veldrin::test

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    veldrin::installZipDatabaseMaker(veldrin::address::zipDatabaseMaker());
    const QStringList only = qEnvironmentVariable("VELDRIN_TEST_ONLY").split(',', Qt::SkipEmptyParts);
    int failedClasses = 0;
    int ran = 0;
    for (auto &reg : veldrin::test::registry()) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(reg.name)))
            continue;
        auto obj = reg.make();
        ++ran;
        if (QTest::qExec(obj.get(), argc, argv) != 0)
            ++failedClasses;
    }
    std::printf("%d test classes run, %d failed\n", ran, failedClasses);
    return failedClasses == 0 ? 0 : 1;
}
