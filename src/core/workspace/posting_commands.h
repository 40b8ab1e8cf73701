#pragma once
// Turning recipients into postings and back: 編號新增, 單件新增, 多件新增,
// 郵件新增, deleting postings with the piece renumbering that follows, and
// writing postings into the recipient table. Every command tests the edit
// right first and asks its questions through the Prompt.
#include "core/data/dataset.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

namespace veldrin {
class Database;
class Dm;
class Prompt;
} // namespace veldrin

namespace veldrin::workspace {

// Piece limits per command.
inline constexpr int ManyPiecesQuestion = 300; // more asks first
inline constexpr int MaxPiecesByNumber = 1000; // 編號新增
inline constexpr int MaxPieces = 2000;         // 多件新增, 郵件新增

// The day's list a stored posting is found in: its 交寄日期, 郵件種類大 and
// 使用單位編號; nullopt when there is no posting with that Rec.
struct PostingPlace {
    QDate date;
    int mailClass = 0;
    QString sender;
};
std::optional<PostingPlace> postingPlace(const Database &db, qint64 rec);

// Tells whether a typed password is the logged-in user's.
using PasswordCheckFn = std::function<bool(const QString &typed)>;

class PostingCommands {
public:
    PostingCommands(Dm &dm, Prompt &prompt);

    // The check used by 全部刪除: the logged-in user's password unless replaced.
    void setPasswordCheck(PasswordCheckFn check) { m_passwordCheck = std::move(check); }

    // Each add command returns the number of postings added.
    int addByNumber();                                          // 編號新增
    int addSelected(const QList<Bookmark> &selectedRecipients); // 單件新增
    // 多件新增 for the current recipient; needs a selection in the list.
    int addPieces(bool recipientsSelected);
    int addToPosting(); // 郵件新增 on the current posting

    // Numbers the pieces of one recipient (same 客戶名稱 and 客戶編號) among
    // the listed postings 1/n … n/n in the order they were made. Pieces are
    // the rows whose 件數編號 holds "/"; a posting of its own stays as it is.
    void renumberPieces(const QString &recipientName, const QString &recipientNumber);

    // Deletes the selected postings (the current one when none is
    // selected); returns how many were deleted.
    int deleteRows(const QList<Bookmark> &selected);
    // Deletes every listed posting after a second question and the password.
    int deleteAll();
    // "刪除資料" of the all-postings page.
    int deleteSelected(const QList<Bookmark> &selected);

    // "寫入客戶檔": selected postings (an existing recipient of that name is
    // kept) or every posting (existing = same name and address). Returns
    // how many recipients were added.
    int writeSelectedToRecipients(const QList<Bookmark> &selected);
    int writeAllToRecipients();

    // The warning about a sender without 原寄局號 comes once per start.
    void officeNumberWarning();

private:
    Dm &m_dm;
    Prompt &m_prompt;
    PasswordCheckFn m_passwordCheck;

    struct Recipient;
    Recipient readRecipient() const;
    void appendPosting(const Recipient &r, int piece, int pieces);
    int writeToRecipients(const QList<Bookmark> &rows, bool byNameAndAddress);
    int deleteBookmarks(const QList<Bookmark> &rows);
};

} // namespace veldrin::workspace
