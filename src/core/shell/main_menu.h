#pragma once
// The logic of the main menu: which mail-class buttons show and where, and
// what choosing a class does to the data module.
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace veldrin {

class Dm;
class Dataset;

inline constexpr int kClassButtonCount = 13; // indices 0-11 the built-in classes, 12 the Word merge
inline constexpr int kSwitchedButtons = 12;  // switched by F1-F12
inline constexpr int kWordMergeButton = 12;
inline constexpr int kClassButtonArea = 350; // height the buttons are spread over

struct ClassButtonPlace {
    bool visible = false;
    int top = 0;
};

// F1..F12 of the sender-parameter record, taken in the dataset's field order
// from the field named F1 on.
std::array<bool, kSwitchedButtons> classSwitches(const Dataset &defaultSet);

// Spacing = 350 div (count + 1); the n-th shown button (n from 0) sits at
// spacing * n + spacing. With no switch on only button 0 shows, at its
// designed top.
std::array<ClassButtonPlace, kSwitchedButtons> layoutClassButtons(const std::array<bool, kSwitchedButtons> &switches,
                                                                  int designedTopOfFirst);

// F13 of the sender-parameter record ("13.Word套印"): the Word-merge button shows.
bool wordMergeSwitch(const Dataset &defaultSet);
// Every class button: the classes as layoutClassButtons places them, the
// Word-merge one at `wordMergeTop` below them when `wordMerge` is on.
std::array<ClassButtonPlace, kClassButtonCount> layoutAllClassButtons(const std::array<bool, kSwitchedButtons> &switches,
                                                                      bool wordMerge, int designedTopOfFirst, int wordMergeTop);

int centredLeft(int clientWidth, int buttonWidth);

// MailGroup of a class button: 0-6 domestic, 7-11 international, 12 Word merge.
int groupOfClassButton(int tag);

// Code of a built-in class (MailClassCodes); its name is mailClassText.
QString mailClassCode(int index);

struct WordMergeClass {
    int seq = 0; // 序號
    QString code, name;
};

struct ClassSelectionHooks {
    // The class chooser of the Word-merge button: the rows of 郵件種類 with
    // AppClass 2 and the 序號 to start on; the chosen 序號 or nullopt on Cancel.
    std::function<std::optional<int>(const std::vector<WordMergeClass> &rows, int currentSeq)> chooseWordMergeClass;
    // Shows the posting workspace modally.
    std::function<void()> showWorkspace;
};

std::vector<WordMergeClass> wordMergeClasses(const Dm &dm);

// A class button was pressed. Sets MailGroup, MailClassIndex, MailClassCode
// and MailClassName, loads the day's postings (mode 0), shows the workspace
// and afterwards puts cdsPostalClass on the chosen class. Returns false when
// the Word-merge chooser was cancelled (MailGroup is then already 2).
bool selectMailClass(Dm &dm, int tag, const ClassSelectionHooks &hooks);

// After the login: opens every dataset (read-only for right 0) and shows the
// query-only notice once.
void openMainMenuData(Dm &dm);

// Writes the main window's position and size (section 坐標) on close.
void saveMainWindowPlace(Dm &dm, int left, int top, int height, int width);

} // namespace veldrin
