// veldrin-manual-pdf OUTPUT.pdf GUIDE.md [MORE.md …]
// Builds the user guide PDF from the Markdown files at build time, with
// Qt's own Markdown reader and PDF writer: no network, no other tools.
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char **argv)
{
    // Runs on build machines without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: veldrin-manual-pdf OUTPUT.pdf GUIDE.md [MORE.md ...]\n");
        return 2;
    }

    QString markdown;
    for (const QString &path : args.mid(1)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(path), qPrintable(f.errorString()));
            return 1;
        }
        markdown += QString::fromUtf8(f.readAll()) + QStringLiteral("\n\n");
    }

    QTextDocument doc;
    // 細明體 for the text, as on the screens; the document scales it to the page.
    QFont font(QStringLiteral("AR PL UMing TW"));
    font.setPointSizeF(11);
    doc.setDefaultFont(font);
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);

    QSaveFile out(args.first());
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(args.first()), qPrintable(out.errorString()));
        return 1;
    }
    {
        QPdfWriter pdf(&out);
        pdf.setTitle(QStringLiteral("郵政託運單(標籤)列印系統 使用手冊"));
        pdf.setCreator(QStringLiteral("Veldrin"));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                                      QPageLayout::Millimeter));
        doc.print(&pdf); // numbers the pages
    }
    if (!out.commit()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(args.first()), qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
