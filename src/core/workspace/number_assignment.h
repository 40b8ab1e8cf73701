#pragma once
// 配號 and 清除配號 of the posting workspace. Domestic and Word-merge
// classes draw serials from the number pools; the international classes
// number from a serial the clerk types. The same code serves veldrin-cli's
// `number assign` and `number clear`.
//
// A serial drawn from a pool is written to its posting inside the same
// database transaction as the draw, and only when the stored posting has no
// number yet. So two programs numbering the same day at once (the desktop
// program and the CLI, or two desktops) never give one number twice, never
// renumber a posting the other one numbered, and waste no serial on it.
// Postings are numbered a few hundred to a transaction: a program stopped
// halfway leaves each of them either numbered with the pool moved past its
// serial, or untouched with the pool where it was.
#include "posting_commands.h"

#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace veldrin {
class Database;
class Dm;
class Prompt;
} // namespace veldrin

namespace veldrin::workspace {

struct PostingNumber {
    enum class Outcome {
        Drawn,           // a serial was drawn and written
        AlreadyNumbered, // the stored posting has a number (another program gave it)
        Missing,         // no such posting is stored (deleted meanwhile)
        Busy,            // another workstation holds it (numbering it now): not read, to be asked again
    };
    Outcome outcome = Outcome::Missing;
    QString serial;      // 郵件編號 as stored afterwards
    QVariant cycleDigit; // 管理編號註記 as stored afterwards
};

// In one immediate transaction: reads and locks the stored postings of
// `recs` (in the order of their keys, so that two workstations numbering
// lists that overlap wait for each other rather than deadlock); each one,
// in the order of `recs`, whose stored 郵件編號 is empty draws the next
// serial of the kind code and office, written with its management digit.
// A posting refused (NumberingRefused: another office, a number already
// held) ends the list: nothing of it is written, the postings before it
// are committed and `refusal` says why. Throws DbError on a
// database failure (nothing of the list is drawn then). With `passBusy`,
// postings another workstation holds at that moment (on a server) are not
// waited for but come back Busy, so that workstations numbering one day at
// once each number other postings instead of queueing behind each other.
struct NumberedPostings {
    std::vector<PostingNumber> numbers; // one for each posting before the refused one
    QString refusal;
};
NumberedPostings numberStoredPostings(const Database &db, const QString &kindCode, const QString &office,
                                      const QVariantList &recs, bool passBusy = false);

// The serial prompt of 配號 for an international class (caption, text).
struct SerialQuestion {
    QString caption;
    QString text;
};
std::optional<SerialQuestion> internationalSerialQuestion(int mailClassIndex);

// An international serial as typed: exactly eight digits (blanks around
// it are ignored); nullopt otherwise.
std::optional<qint64> parseInternationalSerial(const QString &text);

struct NumberingResult {
    int numbered = 0;          // postings that got a number from this command
    int numberedElsewhere = 0; // found numbered by another program meanwhile
    int missing = 0;           // no longer stored
    int keptNumbered = 0;      // international: numbered postings passed over, their numbers kept
    bool stopped = false;      // the clerk stopped the progress
};

class NumberAssignment {
public:
    NumberAssignment(Dm &dm, Prompt &prompt);

    // The check behind 清除配號: the logged-in user's password unless replaced.
    void setPasswordCheck(PasswordCheckFn check) { m_passwordCheck = std::move(check); }

    // 配號 for the class the data module shows. nullopt when refused or
    // cancelled (the reason was shown).
    std::optional<NumberingResult> assign();

    // Domestic and Word-merge classes: every listed posting without a number,
    // from the first in the current order, gets the next serial of the pool
    // of the day's class code and the sender's office. Numbered postings stay.
    std::optional<NumberingResult> assignFromPools();

    // International classes: asks the serial and the count, then numbers up
    // to that many postings from the current one. When some of them have a
    // number already, asks first whether to keep those (the serials then go
    // to the next postings without one) or to replace them.
    std::optional<NumberingResult> assignInternational();
    // The same with the answers given.
    std::optional<NumberingResult> assignInternational(const QString &serialText, const QString &countText);

    // 清除配號: after the question and the password, empties 郵件編號 of every
    // listed posting. Serials are not given back to their pool. Returns how
    // many postings were cleared; nullopt when cancelled or refused.
    std::optional<int> clear();

    // The answer to "keep or replace" given beforehand (veldrin-cli
    // --renumber): the question is not asked then.
    std::optional<bool> replaceNumbered;

private:
    Dm &m_dm;
    Prompt &m_prompt;
    PasswordCheckFn m_passwordCheck;

    bool saveRows();
    // Whether the numbered postings among the rows `reached` get new
    // numbers; true when there are none, nullopt when cancelled.
    std::optional<bool> replaceNumberedPostings(const QList<int> &reached);
};

} // namespace veldrin::workspace
