#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_env.h"

namespace vorel::test {

// What a fake AppImage unpacks: relative path -> contents. A value starting with "->" makes a
// symbolic link to the rest.
using FakeTree = std::map<std::string, std::string>;

// A fresh HOME and TMPDIR, stand-ins for the two desktop refresh programs that record their
// calls, and fake AppImages: shell scripts that answer "--appimage-extract" by copying a prepared
// tree into "squashfs-root" of their working folder.
class AppImageWorld {
public:
    AppImageWorld();

    std::filesystem::path root() const;
    std::filesystem::path home() const;
    std::filesystem::path tmp() const;
    std::filesystem::path appimages() const { return home() / ".appimages"; }
    std::filesystem::path data() const { return home() / ".local/share/vorel/appimages"; }
    std::filesystem::path applications() const { return home() / ".local/share/applications"; }
    std::filesystem::path hicolor() const { return home() / ".local/share/icons/hicolor"; }
    // The folder that holds the stand-in programs (for a daemon's PATH).
    std::filesystem::path bin() const { return root() / "bin"; }

    // A tree to unpack, written once under the world's root.
    std::filesystem::path make_tree(const FakeTree& files);
    // The script text of a fake AppImage unpacking `tree` and exiting with `exit_code`. With a
    // gate, the unpacking waits until a file exists at the gate's path.
    std::string script_for(const std::filesystem::path& tree, int exit_code = 0,
                           const std::filesystem::path& gate = {}) const;
    // Writes a fake AppImage at `path` (mode 0644; integration makes it executable).
    void write_appimage(const std::filesystem::path& path, const FakeTree& files, int exit_code = 0,
                        const std::filesystem::path& gate = {});

    // The recorded calls of the refresh programs, "<program> <arguments>", in order.
    std::vector<std::string> tool_calls() const;
    void clear_tool_calls() const;
    // How many times a fake AppImage was asked to unpack itself.
    int extractions() const;

    TempEnv& env() { return *env_; }

private:
    std::unique_ptr<TempEnv> env_;
};

// A fake AppImage that runs on this machine as a real one does: a small ELF program built for it,
// followed by `script` (see AppImageWorld::script_for), which it runs with its own arguments.
// Bytes appended after it are left alone.
std::string elf_appimage(const std::string& script);
// The same ELF bytes with the header's machine field set to `machine` (183: AArch64).
std::string with_elf_machine(std::string elf, std::uint16_t machine);

// A FIFO named like a file the provider may read, and a writer that keeps knocking at it while
// this lives: a reader that opens it gets an end of file at once instead of waiting forever, and
// `opened` tells whether one did.
class KnockedFifo {
public:
    explicit KnockedFifo(std::filesystem::path path);
    ~KnockedFifo();
    KnockedFifo(const KnockedFifo&) = delete;
    KnockedFifo& operator=(const KnockedFifo&) = delete;

    bool made() const { return made_; }
    bool opened() const { return opened_; }

private:
    std::filesystem::path path_;
    bool made_ = false;
    std::atomic<bool> done_ = false;
    std::atomic<bool> opened_ = false;
    std::thread writer_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& contents);
// The names in a folder, sorted; empty when it is missing.
std::vector<std::string> names_in(const std::filesystem::path& dir);
// The temporary files of update downloads in a folder ("<name>.download-<uuid>.tmp"), sorted.
std::vector<std::filesystem::path> download_temps(const std::filesystem::path& dir);
// The sizes of the files without a name (O_TMPFILE) in `dir` that process `pid` holds open.
std::vector<std::uintmax_t> unnamed_files(long pid, const std::filesystem::path& dir);

}  // namespace vorel::test
