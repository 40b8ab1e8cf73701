#include "qt_prompt.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>
#include <vector>

namespace veldrin::gui {

namespace {

QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Puts every visible stay-on-top window behind the box for as long as this
// object lives, then gives them their flag back.
class TopMostsNormalized {
public:
    TopMostsNormalized()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
                m_windows.emplace_back(w);
                w->setWindowFlag(Qt::WindowStaysOnTopHint, false);
                w->show(); // changing the flags hides the window
            }
        }
    }
    ~TopMostsNormalized()
    {
        for (const auto &w : m_windows) {
            if (!w)
                continue;
            w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            w->show();
        }
    }
    TopMostsNormalized(const TopMostsNormalized &) = delete;
    TopMostsNormalized &operator=(const TopMostsNormalized &) = delete;

private:
    std::vector<QPointer<QWidget>> m_windows;
};

void addButton(QMessageBox &box, QMessageBox::StandardButton which, const QString &text)
{
    box.addButton(which)->setText(text);
}

} // namespace

QtPrompt::QtPrompt(QWidget *parent) : m_parent(parent) {}

void QtPrompt::setParentWidget(QWidget *parent)
{
    m_parent = parent;
}

QtPrompt::~QtPrompt()
{
    progressFinish();
}

QWidget *QtPrompt::owner() const
{
    if (m_parent)
        return m_parent;
    return QApplication::activeWindow();
}

Answer QtPrompt::box(const QString &text, const QString &caption, Buttons buttons, Icon icon)
{
    TopMostsNormalized normalized;
    QMessageBox box(toQt(icon), caption, text, QMessageBox::NoButton, owner());
    const QString ok = QStringLiteral("確定"), cancel = QStringLiteral("取消");
    switch (buttons) {
    case Buttons::Ok:
        addButton(box, QMessageBox::Ok, ok);
        break;
    case Buttons::OkCancel:
        addButton(box, QMessageBox::Ok, ok);
        addButton(box, QMessageBox::Cancel, cancel);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case Buttons::YesNo:
        addButton(box, QMessageBox::Yes, QStringLiteral("是"));
        addButton(box, QMessageBox::No, QStringLiteral("否"));
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case Buttons::YesNoCancel:
        addButton(box, QMessageBox::Yes, QStringLiteral("是"));
        addButton(box, QMessageBox::No, QStringLiteral("否"));
        addButton(box, QMessageBox::Cancel, cancel);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case Buttons::RetryCancel:
        addButton(box, QMessageBox::Retry, QStringLiteral("重試"));
        addButton(box, QMessageBox::Cancel, cancel);
        box.setDefaultButton(QMessageBox::Retry);
        break;
    }
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Retry:
        return Answer::Retry;
    default:
        break;
    }
    // Closed without a button: the box's own "no" answer.
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

std::optional<QString> QtPrompt::input(const QString &caption, const QString &label,
                                       const QString &initial, bool secret)
{
    QInputDialog dialog(owner());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(label);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(initial);
    dialog.setOkButtonText(QStringLiteral("確定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<int> QtPrompt::choose(const QString &caption, const QString &label,
                                    const QStringList &items, int current)
{
    if (items.isEmpty())
        return std::nullopt;
    QInputDialog dialog(owner());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(label);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    dialog.setOkButtonText(QStringLiteral("確定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    const int start = (current >= 0 && current < items.size()) ? current : 0;
    // The dialog only knows texts; the combo box knows the index, which
    // matters when two items read the same.
    auto *combo = dialog.findChild<QComboBox *>();
    if (combo)
        combo->setCurrentIndex(start);
    else
        dialog.setTextValue(items.at(start));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    if (combo && combo->currentIndex() >= 0)
        return combo->currentIndex();
    const int index = items.indexOf(dialog.textValue());
    return index >= 0 ? std::optional<int>(index) : std::nullopt;
}

std::optional<QString> QtPrompt::openFile(const QString &caption, const QString &dir, const QString &filter)
{
    const QString path = QFileDialog::getOpenFileName(owner(), caption, dir, filter);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> QtPrompt::saveFile(const QString &caption, const QString &suggestedPath,
                                          const QString &filter)
{
    const QString path = QFileDialog::getSaveFileName(owner(), caption, suggestedPath, filter);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> QtPrompt::folder(const QString &caption, const QString &dir)
{
    const QString path = QFileDialog::getExistingDirectory(owner(), caption, dir);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

void QtPrompt::progressStart(const QString &caption, int maximum)
{
    if (!m_progress) {
        m_progress = new QProgressDialog(owner());
        m_progress->setAttribute(Qt::WA_DeleteOnClose);
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setAutoReset(false);
        m_progress->setAutoClose(false);
        m_progress->setMinimumDuration(0);
        m_progress->setCancelButtonText(QStringLiteral("取消"));
    }
    m_progress->setWindowTitle(caption);
    m_progress->setLabelText(caption);
    // A maximum of 0 shows a busy bar.
    m_progress->setRange(0, qMax(0, maximum));
    m_progress->setValue(0);
    m_progress->show();
    QCoreApplication::processEvents();
}

bool QtPrompt::progressStep(int value, const QString &text)
{
    if (!m_progress)
        return true;
    if (!text.isEmpty())
        m_progress->setLabelText(text);
    if (m_progress->maximum() > 0)
        m_progress->setValue(qBound(0, value, m_progress->maximum()));
    QCoreApplication::processEvents();
    return m_progress && !m_progress->wasCanceled();
}

void QtPrompt::progressFinish()
{
    if (m_progress)
        m_progress->close(); // deletes itself
    m_progress = nullptr;
}

} // namespace veldrin::gui
