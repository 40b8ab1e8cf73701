// SendEZPostRequest over libcurl. One fresh handle per request; nothing is
// shared between requests, so a request never inherits another's state.
#include "curl_tls.h"
#include "ezpost.h"
#include "network_errors.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace veldrin::transmit {

namespace {
constexpr qsizetype kMaxReplyBytes = 8 * 1024 * 1024;

size_t collect(char *data, size_t size, size_t count, void *user)
{
    auto *out = static_cast<QByteArray *>(user);
    const size_t n = size * count;
    if (out->size() + qsizetype(n) > kMaxReplyBytes)
        return 0; // a reply this large is not the service's; stop reading
    out->append(data, qsizetype(n));
    return n;
}

// Idle watch: the reply must start (and keep coming) within the time-out
// after the last byte moved either way, as a per-phase receive time-out.
struct Activity {
    curl_off_t up = 0, down = 0;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    long timeoutMs = 30000;
    bool timedOut = false;
};

int watchActivity(void *user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto *a = static_cast<Activity *>(user);
    const auto now = std::chrono::steady_clock::now();
    if (dlnow != a->down || ulnow != a->up) {
        a->down = dlnow;
        a->up = ulnow;
        a->last = now;
        return 0;
    }
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - a->last).count() > a->timeoutMs) {
        a->timedOut = true;
        return 1; // abort the transfer
    }
    return 0;
}

struct SlistFree {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
struct EasyFree {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
} // namespace

HttpExchange SendEZPostRequest(const TEZPostConfig &config, const QString &method, const QString &url,
                               const QStringList &headers, const QByteArray &body)
{
    HttpExchange x;
    const auto failed = [&](const QString &step, const QString &message) {
        x.ok = false;
        x.errorText = config.Transport + QStringLiteral("（") + step + QStringLiteral("）：") + message;
        return x;
    };

    ensureCurlReady();
    char errbuf[CURL_ERROR_SIZE] = {0}; // declared first: it must outlive the handle
    std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
    if (!curl)
        return failed(QStringLiteral("Init"), QStringLiteral("無法建立連線物件"));
    CURL *h = curl.get();

    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    // HTTPS only, no redirects: the signed request goes to the configured host or nowhere.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Veldrin103 EZPost/1.0");

    const QString tlsError = applyTlsPolicy(h, trimText(config.CaFile));
    if (!tlsError.isEmpty())
        return failed(QStringLiteral("CA"), tlsError);

    // Each phase gets the time-out: connecting (with TLS) directly, sending
    // and waiting for the reply as "no byte moved for that long"; the whole
    // exchange is capped at four phases.
    const long timeoutMs = config.TimeoutMs > 0 ? config.TimeoutMs : 30000;
    Activity activity;
    activity.timeoutMs = timeoutMs;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs * 4);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, watchActivity);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &activity);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    std::unique_ptr<curl_slist, SlistFree> list;
    curl_slist *raw = curl_slist_append(nullptr, "Expect:"); // no 100-continue round trip
    for (const QString &header : headers) {
        const qsizetype eq = header.indexOf(u'=');
        const QString name = eq < 0 ? header : header.left(eq);
        const QString value = eq < 0 ? QString() : header.mid(eq + 1);
        if (name.contains(u'\r') || name.contains(u'\n') || value.contains(u'\r') || value.contains(u'\n'))
            return failed(QStringLiteral("SetRequestHeader ") + name.simplified(), QStringLiteral("標頭含換行"));
        const QByteArray line = (name + QStringLiteral(": ") + value).toUtf8();
        raw = curl_slist_append(raw, line.constData());
    }
    list.reset(raw);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());

    if (method == QLatin1String("POST")) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
    } else if (method == QLatin1String("GET")) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        return failed(QStringLiteral("Open"), QStringLiteral("不支援的方法 ") + method);
    }

    QByteArray reply;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);

    const CURLcode rc = curl_easy_perform(h);
    if (activity.timedOut)
        return failed(QStringLiteral("Receive"), QStringLiteral("等候回覆逾時（%1 毫秒）").arg(timeoutMs));
    if (rc != CURLE_OK) {
        const QString msg = errbuf[0] ? QString::fromLocal8Bit(errbuf).trimmed()
                                      : QString::fromLatin1(curl_easy_strerror(rc));
        // The clerk reads the system's message; the library's text follows as the detail.
        x.ok = false;
        x.errorText = networkErrorText(int(rc), config.Transport + QStringLiteral("（Send）：") + msg, NetworkService::EZPost);
        return x;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status <= 0)
        return failed(QStringLiteral("Status"), QStringLiteral("沒有 HTTP 回覆"));
    x.ok = true;
    x.status = int(status);
    x.responseBody = QString::fromUtf8(reply);
    return x;
}

} // namespace veldrin::transmit
