#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vorel::test {

struct RunResult {
    int exit_code = -1;
    bool crashed = false;
    QString out;
    QString err;
    bool ok() const { return !crashed && exit_code == 0; }
};

// Runs a program to its end (no shell) with the current environment and returns its output.
RunResult run(const QString& program, const QStringList& args, int timeout_ms = 300000);

// Path of a file in the source tree, from VOREL_SOURCE_DIR that the test runner sets.
QString source_path(const QString& relative);

// Builds the Flatpak fixture repository into `dir` (see tests/fixtures/flatpak/make-repo); extra
// options are passed through. Returns the script's result.
RunResult make_flatpak_repo(const QString& dir, const QStringList& options = {});

}  // namespace vorel::test
