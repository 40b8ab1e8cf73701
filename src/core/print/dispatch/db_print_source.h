#pragma once
// One day's postings of a class and sender read straight from Veldrin.db,
// for veldrin-cli: the rows LoadPostings would list, in the same order, the
// sender, the sender-parameter record and MainConfig's [Restrict] switches.
// The print marks are cleared with one update in one transaction.
#include "print_source.h"

#include <QDate>
#include <QString>
#include <vector>

namespace veldrin {
class Database;
class IniFile;
class Prompt;
} // namespace veldrin

namespace veldrin::print {

class DatabasePrintSource : public PrintSource {
public:
    // Throws DbError when the database cannot be read.
    DatabasePrintSource(const Database &db, Prompt &prompt, const QDate &date, int mailClass, const QString &senderId,
                        const IniFile *mainConfig = nullptr);

    // Makes the posting with this Rec the current one; false when it is not listed.
    bool selectRec(int rec);
    bool senderFound() const { return m_senderFound; }
    // The edition of the 兩岸速遞 form (the workspace's box; not stored).
    void setCrossStraitNewForm(bool on) { m_settings.crossStraitNewForm = on; }

    int mailClass() const override { return m_class; }
    SenderRecord sender() const override { return m_sender; }
    PrintSettings settings() const override { return m_settings; }
    bool storeMode(int mode) override;
    bool savePending(bool) override { return true; }
    int count() const override { return int(m_postings.size()); }
    int current() const override { return m_current; }
    Posting posting(int index) const override { return m_postings[size_t(index)]; }
    bool isMarked(int index) const override { return m_postings[size_t(index)].marked; }
    bool clearMarks(const std::vector<int> &indices) override;
    void reload() override;

private:
    const Database &m_db;
    Prompt &m_prompt;
    QDate m_date;
    int m_class;
    QString m_senderId;
    SenderRecord m_sender;
    bool m_senderFound = false;
    PrintSettings m_settings;
    std::vector<Posting> m_postings;
    int m_current = -1;

    void load();
};

} // namespace veldrin::print
