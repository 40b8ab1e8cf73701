#pragma once
// A value entered into one field of the current posting, taken the same way
// wherever it is typed: the postings grid, the edit panels, the
// posting-address form, 重抄 and veldrin-cli's `posting set`. Priced fields
// go through the fee entry; a changed address gets its postal code looked up
// again; a typed postal code is checked; coded fields take their text; the
// rest take text as the field's type does.
#include "postal_code_page.h"

#include "core/common/prompt.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace veldrin {
class Dm;
} // namespace veldrin

namespace veldrin::workspace {

class FeeEntry;

// Whether a posting of class k lacks a full 3+3 code on its label: its
// 郵遞區號 is empty, three digits, all zeros or no code at all. Such a row is
// shown flagged until the address or the code is put right; the flag is read
// from the stored code, so it holds after a reload. International postings
// carry foreign codes and are never flagged.
bool postalCodeToCheck(int mailClassIndex, const QString &code);

// Why a typed 郵遞區號 is refused, or an empty text: 3, 5 or 6 digits, not
// all zeros, the first three a known district. An empty code is accepted
// (the row is flagged).
QString postalCodeProblem(const Dm &dm, const QString &code);

// Passes questions on to another prompt and keeps the plain messages (boxes
// with only OK): while `hold` is set they are not shown, so that a command
// over many rows can tell them once.
class HeldMessages : public Prompt {
public:
    explicit HeldMessages(Prompt &to) : m_to(to) {}
    bool hold = false;
    QStringList messages;  // every plain message, in order
    QString lastRefusal;   // the last warning or error among them

    Answer box(const QString &text, const QString &caption, Buttons buttons, Icon icon) override;
    std::optional<QString> input(const QString &caption, const QString &label, const QString &initial,
                                 bool secret = false) override
    {
        return m_to.input(caption, label, initial, secret);
    }
    std::optional<int> choose(const QString &caption, const QString &label, const QStringList &items,
                              int current = 0) override
    {
        return m_to.choose(caption, label, items, current);
    }
    std::optional<QString> openFile(const QString &c, const QString &d, const QString &f) override { return m_to.openFile(c, d, f); }
    std::optional<QString> saveFile(const QString &c, const QString &p, const QString &f) override { return m_to.saveFile(c, p, f); }
    std::optional<QString> folder(const QString &c, const QString &d) override { return m_to.folder(c, d); }
    void progressStart(const QString &caption, int maximum) override { m_to.progressStart(caption, maximum); }
    bool progressStep(int value, const QString &text = {}) override { return m_to.progressStep(value, text); }
    void progressFinish() override { m_to.progressFinish(); }

private:
    Prompt &m_to;
};

class PostingFields {
public:
    PostingFields(Dm &dm, Prompt &prompt);
    ~PostingFields();
    PostingFields(const PostingFields &) = delete;
    PostingFields &operator=(const PostingFields &) = delete;

    void setLookup(PostalCodeLookupFn lookup) { m_lookup = std::move(lookup); }

    // The posting table's spelling of a field name given in any case; empty
    // when the postings have no such field.
    QString fieldName(const QString &name) const;

    // Why `text` cannot go into `field` of the current posting, or an empty
    // text; writes nothing. Says nothing about limits that depend on the
    // posting (the fee entry tells those when the value is entered).
    QString problem(const QString &field, const QString &text) const;

    // Enters the text into the current posting's field and posts it. False
    // when refused: the reason was shown and is in lastRefusal(); the posting
    // keeps its values.
    bool enter(const QString &field, const QString &text);
    QString lastRefusal() const { return m_refusal; }

    // What the last address entered left as the code, for the status bar
    // (the desktop) or standard error (veldrin-cli).
    std::function<void(const QString &note)> notice;

private:
    Dm &m_dm;
    Prompt &m_prompt;
    HeldMessages m_feeMessages;
    std::unique_ptr<FeeEntry> m_fees;
    PostalCodeLookupFn m_lookup;
    QString m_refusal;

    bool refuse(const QString &why);
    bool enterAddress(const QString &address);
};

} // namespace veldrin::workspace
