#pragma once
// Rules of the master-data tables that keep their rows usable as keys: a
// sender, recipient or contents item needs a code no other row has, and a
// category a name no other category has (recipients store the name). A
// renamed category takes its recipients along. Installed once per data
// module, at start-up and by every command that edits these tables; a
// second call does nothing.
namespace veldrin {
class Dm;
}

namespace veldrin::masterdata {

void installMasterDataRules(Dm &dm);

} // namespace veldrin::masterdata
