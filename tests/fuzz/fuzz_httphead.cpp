// A request's head as anyone on the branch's network may send it: no crash, no hang, and what is taken
// is a request the server can route safely (a method of capitals, a path from the root that climbs
// nowhere); what is refused says one of the statuses the server answers with.
#include "web/HttpHead.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray head(reinterpret_cast<const char*>(data), qsizetype(size));
    HttpHead request;
    int status = 0;
    if (!HttpHead::parse(head, &request, &status)) {
        if (status != 400 && status != 411 && status != 413 && status != 431 && status != 505)
            std::abort();
        return 0;
    }
    if (request.method.isEmpty() || !request.path.startsWith(QLatin1Char('/')))
        std::abort();
    for (char c : request.method)
        if (c < 'A' || c > 'Z')
            std::abort();
    if (request.path.contains(QLatin1String("/../")) || request.path.endsWith(QLatin1String("/..")) ||
        request.path.contains(QLatin1Char('\\')) || request.path.contains(QChar(0)))
        std::abort();
    if (request.headers.size() > HttpHead::kMaxHeaders)
        std::abort();
    return 0;
}
