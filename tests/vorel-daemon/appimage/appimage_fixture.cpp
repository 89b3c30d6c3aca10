#include "tests/vorel-daemon/appimage/appimage_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <sstream>

namespace vorel::test {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    // Parent folders are made first; an existing file is truncated.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    // With an error code, a missing folder ends the loop with no names instead of throwing.
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::uintmax_t> unnamed_files(long pid, const fs::path& dir) {
    std::vector<std::uintmax_t> sizes;
    // Only fd links whose target starts with "<dir>/#" and ends with " (deleted)" are counted, the
    // form the links of such files take; lexically_normal removes "." and ".." parts before
    // matching.
    const std::string prefix = dir.lexically_normal().string() + "/#";
    std::error_code ec;
    const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
    for (fs::directory_iterator it(fds, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::error_code link_ec;
        const std::string target = fs::read_symlink(it->path(), link_ec).string();
        if (link_ec || !target.starts_with(prefix) || !target.ends_with(" (deleted)"))
            continue;
        std::error_code size_ec;
        // file_size follows the fd link to the open file, so the size is that of its current
        // contents even though it has no name.
        const auto size = fs::file_size(it->path(), size_ec);
        if (!size_ec)
            sizes.push_back(size);
    }
    return sizes;
}

std::vector<fs::path> download_temps(const fs::path& dir) {
    std::vector<fs::path> out;
    // names_in is sorted, so the result is sorted too.
    for (const auto& name : names_in(dir)) {
        if (name.find(".download-") != std::string::npos && name.ends_with(".tmp"))
            out.push_back(dir / name);
    }
    return out;
}

std::string elf_appimage(const std::string& script) {
    // The marker line carries the script's length in bytes; for "exit 0\n" it reads
    // "#vorel-fake-appimage-script 7".
    return read_file(VOREL_FAKE_APPIMAGE_RUNTIME) + "\n#vorel-fake-appimage-script " +
           std::to_string(script.size()) + "\n" + script;
}

std::string with_elf_machine(std::string elf, std::uint16_t machine) {
    // e_machine, little-endian as on every machine these tests run on.
    elf.at(18) = static_cast<char>(machine & 0xFF);
    elf.at(19) = static_cast<char>(machine >> 8);
    return elf;
}

KnockedFifo::KnockedFifo(fs::path path) : path_(std::move(path)) {
    fs::create_directories(path_.parent_path());
    // made_ stays false when mkfifo fails, for example because something already lies at the path.
    made_ = ::mkfifo(path_.c_str(), 0644) == 0;
    writer_ = std::thread([this] {
        while (!done_) {
            // Opens only while a reader has it open; then closing it ends that reader's wait.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                opened_ = true;
                ::close(fd);
            }
            std::this_thread::yield();
        }
    });
}

KnockedFifo::~KnockedFifo() {
    // done_ must be set before join, or the writer loop would never end.
    done_ = true;
    writer_.join();
}

namespace {

void write_tool(const fs::path& path, const fs::path& log) {
    // Each call appends one line, "<program name> <arguments>", to the single-quoted log path.
    write_file(path, "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" + log.string() + "'\n");
    ::chmod(path.c_str(), 0755);
}

}  // namespace

AppImageWorld::AppImageWorld() : env_(std::make_unique<TempEnv>()) {
    fs::create_directories(bin());
    write_tool(bin() / "update-desktop-database", root() / "tools.log");
    write_tool(bin() / "gtk-update-icon-cache", root() / "tools.log");
    env_->set("PATH", QByteArray::fromStdString(bin().string() + ":/usr/bin:/bin"));
}

fs::path AppImageWorld::root() const {
    return env_->root().toStdString();
}
fs::path AppImageWorld::home() const {
    return env_->home().toStdString();
}
fs::path AppImageWorld::tmp() const {
    return root() / "tmp";
}

fs::path AppImageWorld::make_tree(const FakeTree& files) {
    // The counter is shared by every world in the process, so each tree gets a new folder and none
    // is reused.
    static int counter = 0;
    const fs::path tree = root() / "trees" / std::to_string(++counter);
    fs::create_directories(tree);
    for (const auto& [relative, contents] : files) {
        const fs::path p = tree / relative;
        fs::create_directories(p.parent_path());
        if (contents.starts_with("->"))
            fs::create_symlink(contents.substr(2), p);
        else
            write_file(p, contents);
    }
    return tree;
}

std::string AppImageWorld::script_for(const fs::path& tree, int exit_code,
                                      const fs::path& gate) const {
    std::string script = "#!/bin/sh\n";
    script += "echo x >> '" + (root() / "extractions.log").string() + "'\n";
    // Any other first argument ends the script with 64, after the call has already been counted.
    script += "[ \"$1\" = --appimage-extract ] || exit 64\n";
    if (!gate.empty())
        script += "while [ ! -e '" + gate.string() + "' ]; do sleep 0.01; done\n";
    // Copying "<tree>/." copies hidden files too; an existing squashfs-root or a failed copy exits
    // with 65.
    script += "mkdir squashfs-root && cp -a '" + tree.string() + "/.' squashfs-root/ || exit 65\n";
    script += "exit " + std::to_string(exit_code) + "\n";
    return script;
}

void AppImageWorld::write_appimage(const fs::path& path, const FakeTree& files, int exit_code,
                                   const fs::path& gate) {
    write_file(path, script_for(make_tree(files), exit_code, gate));
}

std::vector<std::string> AppImageWorld::tool_calls() const {
    std::vector<std::string> out;
    std::ifstream in(root() / "tools.log");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

void AppImageWorld::clear_tool_calls() const {
    // Once the log is removed, tool_calls returns nothing until a program is called again.
    fs::remove(root() / "tools.log");
}

int AppImageWorld::extractions() const {
    // A missing log counts as zero extractions.
    std::ifstream in(root() / "extractions.log");
    int n = 0;
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

}  // namespace vorel::test
