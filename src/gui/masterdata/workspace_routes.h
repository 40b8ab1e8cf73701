#pragma once
// The workspace's two ways into the master data: a double-click in its
// recipient list opens the recipient form; a double-click on a posting's
// name in the postings grid opens the posting-address form.
namespace veldrin {
class Dm;
}

namespace veldrin::gui {

class TChillForm;

void connectWorkspaceRoutes(TChillForm &workspace, Dm &dm);

} // namespace veldrin::gui
