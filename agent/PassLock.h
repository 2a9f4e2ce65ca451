#pragma once

#include <QString>

// Keeps passes from overlapping: cron starts one every minute whether or not
// the last has ended, and two passes would count the same minute twice and
// overwrite each other's settings.
//
// The pass that has the lock holds a kernel lock on the lock file for as long
// as it runs, which the kernel lets go of when its holder ends, however it
// ends; the file also names the holder's process id, for people. Whether the
// lock is held is never judged by that id: a pass killed (the settings
// application stops running passes before it saves) leaves its id behind, and
// a user who then gets a process with that id must not stop the count.
// Taking and giving back happen under a second kernel lock on a gate file
// beside it, so the lock file is never removed under a pass that is taking it.
class PassLock {
public:
    static constexpr int kWaitSeconds = 50;
    // A pass holding the lock this long is taken to be hung.
    static constexpr int kStaleAfterMs = 10 * 60 * 1000;

    PassLock();
    ~PassLock();
    PassLock(const PassLock&) = delete;
    PassLock& operator=(const PassLock&) = delete;

    // Waits up to kWaitSeconds (on the Clock). False only when another pass
    // holds the lock; when no lock file can be made at all, or the pass that
    // has it has run for kStaleAfterMs (hung), this pass runs unguarded rather
    // than never.
    bool acquire();
    void release();

private:
    enum class Attempt { Taken, HeldByAnother, Unguarded };
    Attempt tryToTake();

    QString m_path;
    int m_fd = -1;  // the lock file, kernel-locked, while this pass has the lock
};
