#pragma once

// Runs a check as an ordinary user, for the cases where root would be let through: a child process drops
// to nobody and hands its answer back through a pipe.
#include <QByteArray>

#include <functional>
#include <optional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OtherUser {

constexpr uid_t kNobody = 65534;

inline bool isRoot()
{
    return ::geteuid() == 0;
}

// The check's answer, or nothing when this process cannot become nobody (not root, or a container that
// forbids it).
inline std::optional<QByteArray> runAsNobody(const std::function<QByteArray()>& check)
{
    if (!isRoot())
        return std::nullopt;
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(3);
        const QByteArray answer = check();
        qsizetype done = 0;
        while (done < answer.size()) {
            const ssize_t n = ::write(fds[1], answer.constData() + done, size_t(answer.size() - done));
            if (n <= 0)
                ::_exit(4);
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray answer;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return answer;
}

} // namespace OtherUser
