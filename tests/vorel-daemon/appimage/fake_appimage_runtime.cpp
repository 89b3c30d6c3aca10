// The ELF part of a fake AppImage that must run on this machine, as a real AppImage's runtime is:
// it runs the shell script that the test appended to its own file, after the line
// "#vorel-fake-appimage-script <length>", with its own arguments. Anything after the script (a
// test's padding) is left alone. Built without sanitizers: copies of it run outside the build.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Spelt one byte higher and decoded at run time, so that this program's own bytes never hold
// the marker it looks for.
std::string marker() {
    const volatile char shifted[] = "\x0b$wpsfm.gblf.bqqjnbhf.tdsjqu!";
    std::string out;
    for (std::size_t i = 0; i + 1 < sizeof shifted; ++i)
        out += static_cast<char>(shifted[i] - 1);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 70;
    std::string self;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        self.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);

    const std::string mark = marker();
    const auto at = self.find(mark);
    if (at == std::string::npos)
        return 71;
    const std::size_t length = std::strtoul(self.c_str() + at + mark.size(), nullptr, 10);
    const auto start = self.find('\n', at + mark.size());
    if (start == std::string::npos || start + 1 + length > self.size())
        return 72;
    const std::string script = self.substr(start + 1, length);

    std::vector<char*> args = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                               const_cast<char*>(script.c_str())};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv("/bin/sh", args.data());
    return 73;
}
