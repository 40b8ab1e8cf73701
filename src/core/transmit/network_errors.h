#pragma once
// What a failed connection means to the clerk. The transfer library reports
// in English ("Could not resolve host: …"); the clerk gets the system's
// message in Chinese with what to do, and the library's text below it as
// the technical detail for whoever helps.
#include <QString>

namespace veldrin::transmit {

enum class NetworkService { EZPost, Mail };

struct NetworkFailure {
    QString message; // what happened
    QString advice;  // what to do
    QString detail;  // the library's own text
};

// libcurl's result code (CURLcode) and its error text.
NetworkFailure describeNetworkFailure(int curlCode, const QString &detail, NetworkService service);

// message, advice and "技術細節：" + detail, one per line.
QString networkFailureText(const NetworkFailure &failure);
inline QString networkErrorText(int curlCode, const QString &detail, NetworkService service)
{
    return networkFailureText(describeNetworkFailure(curlCode, detail, service));
}

inline const QString kTechnicalDetail = QStringLiteral("技術細節：");

} // namespace veldrin::transmit
