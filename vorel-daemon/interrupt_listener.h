#pragma once

#include <QCoroTask>
#include <QSocketNotifier>
#include <memory>
#include <string>

#include "libvorel/result.h"

namespace vorel::daemon {

// Listens for SIGINT from the moment it is installed; before that the signal keeps its default
// action. Only the interrupt is listened for.
class InterruptListener {
public:
    // The listener, or the system's reason why it cannot be installed.
    static Expected<std::unique_ptr<InterruptListener>, std::string> install();
    ~InterruptListener();

    // Completes when an interrupt arrives.
    QCoro::Task<> wait();

private:
    InterruptListener(int read_fd, int write_fd);
    int read_fd_;
    int write_fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vorel::daemon
