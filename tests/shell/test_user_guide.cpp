// The user guide the help menu opens: built from docs/ at build time, a
// PDF with every chapter a clerk needs.
#include "support/test_main.h"

#include "gui/shell/main_window.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace veldrin::gui;

class TestUserGuide : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void builtBesideTheProgram()
    {
        const QString path = QString::fromUtf8(VELDRIN_MANUAL);
        QCOMPARE(QFileInfo(path).fileName(), kManualFile);
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
        QVERIFY(f.read(5) == "%PDF-");
        QVERIFY(f.size() > 20000); // text in an embedded CJK font, several pages

        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        QProcess p;
        p.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const char *chapter : {"第一次啟動", "登入與權限", "寄件人", "一天的交寄資料", "郵件號碼", "列印",
                                    "大宗執據", "資料備份與還原"})
            QVERIFY2(text.contains(QString::fromUtf8(chapter)), chapter);
    }
};
VELDRIN_TEST(TestUserGuide)

#include "test_user_guide.moc"
