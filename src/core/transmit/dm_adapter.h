#pragma once
// What the transmission form takes from the data module for one opening:
// the loaded postings with their consignment numbers, the current sender,
// the batch switch and question, the user's configuration and folders.
#include "mail_out_session.h"

namespace veldrin {
class Dm;
}

namespace veldrin::transmit {

// The visible rows of cdsPostalStory, in their order.
QVector<ExportPosting> loadedPostings(const Dm &dm);
// The current row of cdsSender; not found when the dataset is closed or empty.
SenderInfo currentSender(const Dm &dm);
// ProductFolder/EZPost.ini and ProductFolder/SecretKey.bin of this data module.
QString ezpostSystemPath(const Dm &dm);
QString secretKeyPath(const Dm &dm);

MailOutInputs mailOutInputs(Dm &dm);

} // namespace veldrin::transmit
