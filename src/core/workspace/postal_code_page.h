#pragma once
// The workspace's postal-code pages: codes for the listed postings (one row
// or all of them) and the code of a typed address.
#include <QString>
#include <functional>
#include <optional>

namespace veldrin {
class Dataset;
class Dm;
class Prompt;
} // namespace veldrin

namespace veldrin::address {
struct ZipExplanation;
}

namespace veldrin::workspace {

// The 3+3 postal code of an address, empty when none is found. Interactive:
// one address, the lookup may ask the user; quiet: a batch, it asks nothing.
using PostalCodeLookupFn = std::function<QString(const QString &address, bool interactive)>;
// How the lookup read an address and which rows decided (or lie nearest).
using PostalCodeExplainFn = std::function<address::ZipExplanation(const QString &address)>;

// The lookup over the data module's Zip33 database (interactive questions
// through its prompt); empty when that database is missing. It keeps
// prepared queries on the file: drop it before the connection closes.
PostalCodeLookupFn postalCodeLookup(Dm &dm);
// How that lookup reads an address; empty when the database is missing.
PostalCodeExplainFn postalCodeExplain(Dm &dm);

class PostalCodePage {
public:
    PostalCodePage(Dm &dm, Prompt &prompt);

    void setLookup(PostalCodeLookupFn lookup) { m_lookup = std::move(lookup); }
    void setExplain(PostalCodeExplainFn explain) { m_explain = std::move(explain); }
    bool available() const { return static_cast<bool>(m_lookup); }

    // "查詢本行": the current posting's code from its address; true when written.
    bool lookUpCurrent();
    // "整批查詢": every listed posting; one without a code found keeps the
    // code it has, or gets "00000" when it has none. Returns the postings changed.
    int lookUpAll();
    // "查詢": the code of a typed address (empty when none was found);
    // nullopt after the message for an empty address.
    std::optional<QString> query(const QString &address);
    // Lists in `rows` the delivery-scope rows (RALL1) of a postal code; a
    // three-digit code lists its whole district. Empty for an empty code.
    void listScope(Dataset &rows, const QString &code);
    // The rows for "查詢" of a typed address and the code found: the code's
    // own; where the road is known but no row holds the house (the code is
    // the district's three digits), the rows of the road nearest to it.
    // Returns the note shown above them, empty for the code's own rows.
    QString listScopeOf(Dataset &rows, const QString &address, const QString &code);

private:
    Dm &m_dm;
    Prompt &m_prompt;
    PostalCodeLookupFn m_lookup;
    PostalCodeExplainFn m_explain;
};

} // namespace veldrin::workspace
