#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrlQuery>

// The head of a request as the web server takes it from the network: the request line and the header
// fields, checked strictly, since anyone on the branch's network may send anything.
struct HttpHead
{
    static constexpr int kMaxHeaders = 64;

    QByteArray method;
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    bool upgrade = false;

    // Reads a head: its lines, each ending in CR LF, without the empty line that ends it. False with the
    // status to answer (400, 411, 413, 431 or 505) when it is not a request this server takes.
    static bool parse(const QByteArray& head, HttpHead* request, int* status);
};
