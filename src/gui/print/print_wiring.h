#pragma once
// Connects printing to the main window's menu (&7 紙張邊界設定, &8 印表機設定)
// and to the workspace's print buttons.
namespace veldrin::gui {

class MainWindow;
class PrintModule;
class TChillForm;

void wirePrinting(MainWindow &window, TChillForm &workspace, PrintModule &printing);
// The workspace's print buttons alone (單筆列印, 全部列印, 郵費單, 列印大宗執據).
void connectWorkspacePrinting(TChillForm &workspace, PrintModule &printing);

} // namespace veldrin::gui
