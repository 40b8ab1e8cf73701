/*
 * Translates a failed transfer into what the clerk reads: what happened, what to do, and the
 * library's own text. describeNetworkFailure looks first at the text of a mail failure, then at
 * the curl code, and service picks the wording where EZPost and mail need different advice.
 * networkFailureText then joins the parts into lines for display. Neither function keeps state or
 * touches the network, so they may be called in any order.
 */
#include "network_errors.h"

#include <curl/curl.h>

namespace veldrin::transmit {

NetworkFailure describeNetworkFailure(int curlCode, const QString &detail, NetworkService service)
{
    const bool ezpost = service == NetworkService::EZPost;
    // Deliberately an unfinished sentence: the cases that use it append the ending, so a new use
    // must add one too.
    const QString hostSetting = ezpost ? QStringLiteral("請確認「郵寄便(EZPost)上傳設定」的 API 主機")
                                       : QStringLiteral("請確認「收寄局E-Mail設定」的 SMTP 主機與連接埠");
    NetworkFailure f;
    // Trimming lets the prefix tests below match, and makes a detail of blanks count as empty,
    // which later drops the technical line.
    f.detail = detail.trimmed();
    // Tested before the curl code, because the code does not say which address the server refused.
    // Left to the switch, a refused recipient would get the text of a general transfer or mail
    // error.
    if (!ezpost && f.detail.startsWith(QLatin1String("RCPT failed"))) {
        f.message = QStringLiteral("郵件伺服器拒絕了收件人地址。");
        f.advice = QStringLiteral("請確認「收寄局E-Mail」的地址是否正確。");
        return f;
    }
    if (!ezpost && f.detail.startsWith(QLatin1String("MAIL failed"))) {
        f.message = QStringLiteral("郵件伺服器拒絕了寄件者地址。");
        f.advice = QStringLiteral("請確認「寄件者E-Mail」是這個帳號可以使用的地址。");
        return f;
    }
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        f.message = QStringLiteral("主機網址的格式不正確。");
        f.advice = hostSetting + (ezpost ? QStringLiteral("是否為 https:// 加上主機名稱。") : QStringLiteral("是否填寫正確。"));
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        f.message = QStringLiteral("找不到主機：無法查到這個主機名稱。");
        f.advice = QStringLiteral("請確認主機名稱是否拼寫正確，以及這台電腦能否連上網際網路（DNS）。");
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        f.message = QStringLiteral("找不到代理伺服器。");
        f.advice = QStringLiteral("請確認這台電腦的代理伺服器（Proxy）設定。");
        break;
    case CURLE_COULDNT_CONNECT:
        f.message = QStringLiteral("無法連線到主機：連線被拒絕或無法到達。");
        f.advice = hostSetting + QStringLiteral("是否正確、主機是否正在運作，並確認防火牆允許這台電腦對外連線")
            + (ezpost ? QStringLiteral("（郵局只接受已登記的來源 IP）。") : QStringLiteral("。"));
        break;
    case CURLE_OPERATION_TIMEDOUT:
        f.message = QStringLiteral("連線逾時：主機在時限內沒有回應。");
        f.advice = QStringLiteral("請稍後再試；若一再發生，請確認網路與防火牆設定")
            + (ezpost ? QStringLiteral("，以及這台電腦的 IP 是否已向郵局登記。") : QStringLiteral("。"));
        break;
    case CURLE_SSL_CONNECT_ERROR:
        f.message = QStringLiteral("無法建立加密連線（TLS）。");
        f.advice = ezpost ? QStringLiteral("請確認主機支援 TLS 1.2 以上；若公司網路會攔截加密連線，請洽網路管理者。")
                          : QStringLiteral("請確認連接埠是郵件伺服器的 STARTTLS 連接埠，且伺服器支援 TLS 1.2 以上。");
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        f.message = QStringLiteral("主機的憑證無法驗證，為了安全已停止連線。");
        f.advice = QStringLiteral("請確認主機名稱正確；若主機使用自行簽發的憑證，請由主管在設定中指定其 CA 憑證檔。");
        break;
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        f.message = QStringLiteral("無法使用設定的 CA 憑證檔。");
        f.advice = QStringLiteral("請確認 CA 憑證檔存在、可以讀取，且為 PEM 格式。");
        break;
    // curl gives this code when the required encryption could not be obtained, so the advice is
    // about STARTTLS and not about the account.
    case CURLE_USE_SSL_FAILED:
        f.message = QStringLiteral("郵件伺服器不提供加密連線（STARTTLS）。");
        f.advice = QStringLiteral("請確認郵件伺服器與連接埠支援 STARTTLS；不加密時密碼會以明文傳送。");
        break;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        f.message = QStringLiteral("伺服器拒絕登入：帳號或密碼不正確。");
        f.advice = QStringLiteral("請確認帳號與密碼（大小寫有別）。");
        break;
    case CURLE_GOT_NOTHING:
        f.message = QStringLiteral("主機沒有回覆任何資料就中斷了連線。");
        f.advice = hostSetting + QStringLiteral("是否指向正確的服務。");
        break;
    case CURLE_WEIRD_SERVER_REPLY:
        f.message = QStringLiteral("主機的回覆無法辨識。");
        f.advice = hostSetting + QStringLiteral("是否指向正確的服務。");
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        f.message = QStringLiteral("傳送或接收資料時連線中斷。");
        f.advice = QStringLiteral("請確認網路連線穩定後再試一次。");
        break;
    // curl returns this when one of the program's own callbacks stops the transfer. The wording
    // takes that for a wait that lasted too long; a callback that stops for another reason would
    // need its own text.
    case CURLE_ABORTED_BY_CALLBACK:
        f.message = QStringLiteral("等候主機回覆逾時，已停止連線。");
        f.advice = QStringLiteral("請稍後再試；若一再發生，請確認網路與防火牆設定。");
        break;
    // A mail code without a case above is put down to the message or its addresses. Everything
    // else, including CURLE_OK passed for either service, gets the general network text.
    default:
        if (!ezpost && curlCode != CURLE_OK) {
            f.message = QStringLiteral("郵件伺服器拒絕了這封郵件。");
            f.advice = QStringLiteral("請確認寄件者與收寄局的 E-Mail 地址是否正確。");
        } else {
            f.message = QStringLiteral("網路連線失敗。");
            f.advice = QStringLiteral("請確認網路連線與設定後再試一次。");
        }
        break;
    }
    return f;
}

QString networkFailureText(const NetworkFailure &f)
{
    QString text = f.message + u'\n' + f.advice;
    // Without a detail the text has two lines, not a third with a bare label.
    if (!f.detail.isEmpty())
        text += u'\n' + kTechnicalDetail + f.detail;
    return text;
}

} // namespace veldrin::transmit
