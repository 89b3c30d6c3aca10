#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>

namespace vorel::test {

// One real vorel-daemon process on the test's private bus. A stand-in `flatpak` is put first on
// PATH (exiting with `flatpak_exit`, or absent when it is negative), NO_COLOR is set unless the
// test sets it, and the scripted daemon gets its script written to a file.
class DaemonProcess {
public:
    struct Options {
        bool scripted = false;  // the test build with scripted sources
        nlohmann::json script = nlohmann::json::object();
        int flatpak_exit = 0;           // < 0: no flatpak on PATH at all
        QProcessEnvironment extra_env;  // set after the defaults
        QStringList extra_path;         // folders searched after the stand-in flatpak's
    };

    explicit DaemonProcess(Options options);
    DaemonProcess() : DaemonProcess(Options{}) {}
    ~DaemonProcess();

    // Waits until the daemon has taken its bus name (its "running" line).
    bool wait_until_serving(int timeout_ms = 30000);
    // Waits until standard output holds `text`.
    bool wait_for_output(const QString& text, int timeout_ms = 20000);
    // Waits for the process to end; false on timeout.
    bool wait_for_exit(int timeout_ms = 20000);
    void interrupt();
    // Ends the process with SIGKILL, as a crash or the out-of-memory killer would, and waits.
    void kill_hard();
    qint64 pid() const { return process_.processId(); }

    QString output();  // standard output so far
    QString errors();  // standard error so far
    int exit_code() const { return process_.exitCode(); }
    bool crashed() const { return process_.exitStatus() == QProcess::CrashExit; }

    // A file in the daemon's own temporary folder (gates, call logs).
    QString path(const QString& name) const { return dir_.filePath(name); }
    // The lines the scripted sources recorded ("<source> <operation> <argument>").
    QStringList calls() const;

private:
    void drain();
    QTemporaryDir dir_;
    QProcess process_;
    QString out_;
    QString err_;
};

}  // namespace vorel::test
