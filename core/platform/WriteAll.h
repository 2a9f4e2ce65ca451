#pragma once

#include <QByteArray>

namespace WriteAll {
// Writes every byte to fd, resuming after interrupts and short writes.
bool toFd(int fd, const QByteArray& bytes);
}  // namespace WriteAll
