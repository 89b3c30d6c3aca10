#pragma once

#include <QCoroTask>
#include <filesystem>
#include <optional>
#include <string>

namespace vorel::daemon::providers {

// File-system calls run on the daemon's blocking pool and awaited from the main thread. Each
// answers nothing on success or the system's error text.
using FileError = std::optional<std::string>;

// Creates `folder` with its missing parents. Each folder this call creates gets `mode` whatever
// the process's file-creation mask (and is never open wider meanwhile); existing ones are left
// as they are.
QCoro::Task<FileError> create_folders(std::filesystem::path folder, unsigned mode);
// Creates `file` with `content`, flushed to disk, with `mode` (less the process's file-creation
// mask). Only a new file is written: anything already at the name (a link, a FIFO, a file) is
// left alone and the write fails.
QCoro::Task<FileError> write_file(std::filesystem::path file, std::string content,
                                  unsigned mode = 0644);
// Copies the regular file `from` (links followed, a FIFO refused) to the new file `to`, under the
// same rule as write_file.
QCoro::Task<FileError> copy_whole_file(std::filesystem::path from, std::filesystem::path to);
// The whole file as UTF-8 text; nothing when it is not a regular file (links followed), cannot
// be read or is not UTF-8.
QCoro::Task<std::optional<std::string>> read_text_file(std::filesystem::path file);
// The same, blocking: for work that already runs on the pool.
std::optional<std::string> read_text_file_now(const std::filesystem::path& file);
// Removals whose failure nobody looks at.
QCoro::Task<> remove_tree(std::filesystem::path folder);
QCoro::Task<> remove_file(std::filesystem::path file);

}  // namespace vorel::daemon::providers
