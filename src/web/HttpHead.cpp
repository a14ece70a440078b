/*
 * Checks a raw request head line by line and fills an HttpHead. Any form it does not expect is
 * refused with a status rather than repaired.
 */
#include "web/HttpHead.h"

bool HttpHead::parse(const QByteArray& head, HttpHead* request, int* status)
{
    *status = 400;
    // Every line of the head ends in CR LF, the last one too.
    QList<QByteArray> lines = head.split('\n');
    // Splitting on LF leaves an empty last item after the final CR LF.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // At most kMaxHeaders (64) header lines plus the request line; more gives 431.
    if (lines.isEmpty() || lines.size() > kMaxHeaders + 1)
        return *status = 431, false;
    QByteArray first = lines.first();
    if (!first.endsWith('\r'))
        return false;
    first.chop(1);
    // Split on single spaces, so a doubled space leaves an empty part and a count other than
    // three.
    const QList<QByteArray> parts = first.split(' ');
    if (parts.size() != 3)
        return false;
    const QByteArray& method = parts[0];
    const QByteArray& target = parts[1];
    const QByteArray& version = parts[2];
    // "HTTP/2.0" gives 505; anything not starting with "HTTP/" gives 400.
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return *status = version.startsWith("HTTP/") ? 505 : 400, false;
    if (method.isEmpty() || target.isEmpty() || !target.startsWith('/'))
        return false;
    for (char c : method)
        if (c < 'A' || c > 'Z')
            return false;
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    request->method = method;
    const qsizetype q = target.indexOf('?');
    const QByteArray rawPath = q < 0 ? target : target.left(q);
    // The checks run on the decoded path, so "/a/%2e%2e/b" is seen as "/a/../b" and refused; the
    // query is left to QUrlQuery.
    const QByteArray decoded = QByteArray::fromPercentEncoding(rawPath);
    // A path that climbs, hides a NUL or a backslash names nothing here.
    if (decoded.contains('\0') || decoded.contains('\\') || decoded.contains("/../") ||
        decoded.endsWith("/..") || decoded.contains("/./") || decoded.contains("//"))
        return false;
    request->path = QString::fromUtf8(decoded);
    if (q >= 0)
        request->query = QUrlQuery(QString::fromUtf8(target.mid(q + 1)));
    bool upgradeHeader = false;
    bool connectionUpgrade = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (!line.endsWith('\r'))
            return false;
        line.chop(1);
        if (line.isEmpty() || line.startsWith(' ') || line.startsWith('\t'))
            return false; // folded or empty lines inside the head
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        const QByteArray name = line.left(colon).toLower();
        for (char c : name)
            if (c <= 0x20 || c >= 0x7F)
                return false;
        const QByteArray value = line.mid(colon + 1).trimmed();
        // These three names may appear only once; other repeated names are kept once, the last
        // value winning.
        if (request->headers.contains(name) &&
            (name == "content-length" || name == "host" || name == "authorization"))
            return false;
        request->headers.insert(name, value);
        if (name == "upgrade")
            upgradeHeader = value.toLower() == "websocket";
        if (name == "connection")
            connectionUpgrade = value.toLower().contains("upgrade");
    }
    // Nothing here takes a body: a request that announces one is refused before it is read.
    if (request->headers.contains("transfer-encoding"))
        return *status = 411, false;
    if (const QByteArray length = request->headers.value("content-length"); !length.isEmpty()) {
        bool ok = false;
        const qint64 n = length.toLongLong(&ok);
        // "abc" or "-1" gives 400, "0" is accepted, and any positive length gives 413.
        if (!ok || n < 0)
            return false;
        if (n > 0)
            return *status = 413, false;
    }
    // Both headers must have been seen, and only a GET upgrades.
    request->upgrade = upgradeHeader && connectionUpgrade && method == "GET";
    return true;
}
