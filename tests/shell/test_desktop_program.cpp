// The desktop program as a Linux program: --help and --version answer
// without a display, Qt's own dialogs speak Traditional Chinese, the
// windows carry the program's icon.
#include "support/test_main.h"

#include "gui/shell/application.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace veldrin::gui;

// Tests the program from outside, as a process whose output is read, and from inside, by calling
// answerCommandLine, installQtTranslations and programIcon directly.
class TestDesktopProgram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersWithoutDisplay_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("start");
        QTest::newRow("--help") << QStringList{"--help"} << QStringLiteral("Usage: veldrin ");
        QTest::newRow("-h") << QStringList{"-h"} << QStringLiteral("Usage: veldrin ");
        // The option and its value xcb must be passed over to find --help; xcb would also need a
        // display if the program went on to start Qt's windows.
        QTest::newRow("after Qt's options") << QStringList{"-platform", "xcb", "--help"} << QStringLiteral("Usage: veldrin ");
        // The compiler joins the neighbouring literals, so VELDRIN_VERSION has to be a string
        // literal. The line break ends the version, so a longer one would not match.
        QTest::newRow("--version") << QStringList{"--version"} << QStringLiteral("veldrin " VELDRIN_VERSION "\n");
    }
    void answersWithoutDisplay()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, start);
        // No window system at all: a program that tried to open its window
        // would stop with Qt's "could not connect to display".
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELDRIN_DESKTOP), args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.startsWith(start), qPrintable(out));
        // Even a harmless warning on stderr fails the row.
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
        // The version row skips this, since its output holds none of these words.
        if (start.startsWith(QLatin1String("Usage")))
            for (const char *text : {"--help", "--version", "Config.ini", "veldrin-cli"})
                QVERIFY2(out.contains(QLatin1String(text)), text);
    }

    void otherArgumentsStartTheProgram()
    {
        // Writable arrays, because argv takes char pointers that are not const. The count 3 leaves
        // out the closing null.
        char name[] = "veldrin", style[] = "-style", fusion[] = "fusion";
        char *argv[] = {name, style, fusion, nullptr};
        // False means that nothing was answered and the caller should go on to start the program.
        QVERIFY(!answerCommandLine(3, argv));
    }

    void qtDialogsSpeakChinese()
    {
        const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(dir + QStringLiteral("/qtbase_zh_TW.qm")))
            QSKIP("Qt's translations (qt6-translations-l10n) are not installed");
        const QList<QTranslator *> translators = installQtTranslations(*qApp);
        QCOMPARE(translators.size(), 2);
        // Runs on an early return from a failed check too, so later tests don't inherit Chinese
        // texts. Being declared before the dialogs, it is destroyed after them, and the
        // translators outlast the widgets that use them.
        const auto removed = qScopeGuard([translators] {
            for (QTranslator *t : translators) {
                QCoreApplication::removeTranslator(t);
                delete t;
            }
        });

        QPrinter printer;
        QPrintDialog print(&printer);
        QCOMPARE(print.windowTitle(), QStringLiteral("列印"));
        QStringList buttons;
        for (const QPushButton *b : print.findChildren<QPushButton *>())
            buttons << b->text();
        // A whole button text has to match here, whereas the file dialog's labels are searched for
        // a part, since a label may hold more than the word.
        QVERIFY2(buttons.contains(QStringLiteral("取消")), qPrintable(buttons.join(u',')));

        QFileDialog files(nullptr, QStringLiteral("存檔"));
        // A native dialog would have no Qt child widgets for findChildren to inspect, so this must
        // come before the searches.
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setAcceptMode(QFileDialog::AcceptSave);
        QStringList labels;
        for (const QLabel *l : files.findChildren<QLabel *>())
            labels << l->text();
        QVERIFY2(labels.join(u',').contains(QStringLiteral("檔名")), qPrintable(labels.join(u',')));
        const auto *box = files.findChild<QDialogButtonBox *>();
        QVERIFY(box);
        QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        // The type column: folders too, which the catalogue does not name.
        QTemporaryDir folder;
        QCOMPARE(QAbstractFileIconProvider().type(QFileInfo(folder.path())), QStringLiteral("資料夾"));
    }

    void iconHasEverySize()
    {
        const QIcon icon = programIcon();
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        // The same eight sizes that the installation test expects as PNG files.
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    }
};
VELDRIN_TEST(TestDesktopProgram)

#include "test_desktop_program.moc"
