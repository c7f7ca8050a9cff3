#pragma once

#include <sys/types.h>

#include <QtGlobal>

namespace rezuror::platform {

// Whether a keyring call that outlasted its time-out is still being worked on, from what
// /proc says of the keyring daemon's threads and of our thread that makes the call. On a
// loaded machine a call can take many seconds while the daemon waits for the processor or
// the disk; a daemon that is stopped, gone or asleep on the call (hung, or waiting on a
// prompt nobody answers) will not answer, however long one waits.
class KeyringCallActivity {
public:
    enum class Seen {
        working, // a thread runs, waits for the processor or the disk, or the daemon used time
        idle,    // every thread sleeps and the daemon used no processor time since the last look
        stopped, // the daemon is gone, stopped or a zombie
    };

    KeyringCallActivity(pid_t daemon, pid_t callingThread);

    // One look at both; the daemon's processor time is compared with the previous look.
    Seen look();

private:
    const pid_t daemon_;
    const pid_t callingThread_;
    quint64 daemonTicks_ = 0;
    bool looked_ = false;
};

} // namespace rezuror::platform
