#pragma once
// TPrnSelectForm ("列印"): the print mode of a domestic class (紙張類別),
// the parts of the blank-paper note (託運單, the sender's A1 to A5) and the
// note size, which is shown but never editable; for a Word-merge class the
// envelope templates instead, one of which OK chooses for the merge.
// Created once at start-up; choose() opens it for a class.
#include "core/office/envelope_merge.h"

#include <QDialog>
#include <QStringList>
#include <array>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableView;
class QVBoxLayout;

namespace veldrin {
class Dm;
}

namespace veldrin::gui {

class TPrnSelectForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrnSelectForm(Dm &dm, QWidget *parent = nullptr);

    // Shows the dialog for a class; the chosen mode (stored in 列印方式),
    // or nullopt when cancelled.
    std::optional<int> choose(int mailClass);

    // Widgets, for tests.
    QLabel *senderName() const { return m_sender; }
    QGroupBox *modeGroup() const { return m_modes; }
    QList<QRadioButton *> modeButtons() const { return m_modeButtons; }
    QGroupBox *partsGroup() const { return m_partsBox; }
    QCheckBox *part(int i) const { return m_parts[size_t(i)]; }
    QGroupBox *sizeGroup() const { return m_size; }
    QGroupBox *templateGroup() const { return m_templates; }
    QTableView *templateGrid() const { return m_templateGrid; }
    QPushButton *templateSettingsButton() const { return m_templateSettings; }
    // The template OK chose for a Word-merge class.
    std::optional<office::MergeChoice> mergeChoice() const { return m_choice; }
    // Prepares the widgets for a class as choose() does, without showing.
    void prepare(int mailClass);
    // What OK stores; true when it was stored. A mode the class cannot
    // print is refused with its message (the dialog stays open).
    bool accept(int mailClass);

private:
    Dm &m_dm;
    QLabel *m_sender = nullptr;
    QGroupBox *m_modes = nullptr;
    QVBoxLayout *m_modeLayout = nullptr;
    QButtonGroup *m_modeGroup = nullptr;
    QList<QRadioButton *> m_modeButtons;
    QGroupBox *m_partsBox = nullptr;
    std::array<QCheckBox *, 5> m_parts{};
    QGroupBox *m_size = nullptr;
    QList<QRadioButton *> m_sizeButtons;
    QStringList m_partCaptions;
    QGroupBox *m_templates = nullptr;
    QTableView *m_templateGrid = nullptr;
    QPushButton *m_templateSettings = nullptr;
    std::optional<office::MergeChoice> m_choice;
    int m_class = 0;

    bool wordMerge() const;

    void updateParts();
    int selectedMode() const;
};

} // namespace veldrin::gui
