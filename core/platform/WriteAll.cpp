/*
 * Writes a whole byte buffer to a descriptor, looping until every byte is written.
 */
#include "platform/WriteAll.h"

#include <cerrno>
#include <unistd.h>

namespace WriteAll {

bool toFd(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        // A zero-byte write also counts as failure, so the loop cannot spin without progress.
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

}  // namespace WriteAll
