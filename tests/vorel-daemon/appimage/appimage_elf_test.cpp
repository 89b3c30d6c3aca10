// Reading ".upd_info" from ELF files that objcopy makes: both classes, both byte orders, padded
// and over-long sections, and files cut short or lying about their tables; and telling from the
// header whether a file runs on this machine.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTemporaryDir>
#include <filesystem>

#include "tests/support/process.h"
#include "tests/vorel-daemon/appimage/appimage_fixture.h"
#include "vorel-daemon/providers/appimage/elf.h"
#include "vorel-daemon/providers/appimage/machine_arch.h"

namespace vorel::test {
namespace {

namespace fs = std::filesystem;
using daemon::providers::appimage::read_upd_info_from_elf;

class ElfFiles : public ::testing::Test {
protected:
    // An ELF file of the target format whose section `section` holds `contents`.
    fs::path elf(const std::string& target, const std::string& contents,
                 const std::string& section = ".upd_info") {
        const fs::path data = dir() / ("data" + std::to_string(++n_));
        write_file(data, contents);
        const fs::path out = dir() / ("elf" + std::to_string(n_) + "-" + target);
        const auto r =
            run(QStringLiteral("objcopy"),
                {"-I", "binary", "-O", QString::fromStdString(target), "--rename-section",
                 QString::fromStdString(".data=" + section), QString::fromStdString(data.string()),
                 QString::fromStdString(out.string())});
        EXPECT_TRUE(r.ok()) << r.err.toStdString();
        return out;
    }
    fs::path dir() const { return tmp_.path().toStdString(); }

    QTemporaryDir tmp_;
    int n_ = 0;
};

const char* const kTargets[] = {"elf64-x86-64", "elf32-i386",   "elf64-big",
                                "elf32-big",    "elf32-little", "elf64-little"};

TEST_F(ElfFiles, ReadsTheSectionInEveryClassAndByteOrder) {
    const std::string info = "gh-releases-zsync|tools|tool|latest|Tool-*x86_64.AppImage.zsync";
    for (const char* target : kTargets) {
        EXPECT_EQ(read_upd_info_from_elf(elf(target, info)), info) << target;
        EXPECT_EQ(read_upd_info_from_elf(elf(target, "  " + info + "\n" + std::string(100, '\0'))),
                  info)
            << target;
        EXPECT_EQ(read_upd_info_from_elf(elf(target, info, ".other")), std::nullopt) << target;
    }
}

TEST_F(ElfFiles, ContentsRules) {
    const std::string target = "elf64-x86-64";
    // The text before the first zero byte, trimmed; only the first 2048 bytes are read.
    EXPECT_EQ(read_upd_info_from_elf(elf(target, std::string("zsync|a\0zsync|b", 15))), "zsync|a");
    EXPECT_EQ(read_upd_info_from_elf(elf(target, std::string(4096, 'x'))), std::string(2048, 'x'));
    EXPECT_EQ(read_upd_info_from_elf(elf(target, std::string(2048, ' ') + "late")), std::nullopt);
    EXPECT_EQ(read_upd_info_from_elf(elf(target, " \t\n")), std::nullopt);
    EXPECT_EQ(read_upd_info_from_elf(elf(target, std::string(512, '\0'))), std::nullopt);
    EXPECT_EQ(read_upd_info_from_elf(elf(target, "bad\xFFutf8")), std::nullopt);
    EXPECT_EQ(read_upd_info_from_elf(elf(target, "caf\xC3\xA9\xE2\x80\x83")), "caf\xC3\xA9");
}

TEST_F(ElfFiles, NotElfOrMissing) {
    write_file(dir() / "script", "#!/bin/sh\necho hi\n");
    EXPECT_EQ(read_upd_info_from_elf(dir() / "script"), std::nullopt);
    write_file(dir() / "short",
               "\x7F"
               "EL");
    EXPECT_EQ(read_upd_info_from_elf(dir() / "short"), std::nullopt);
    EXPECT_EQ(read_upd_info_from_elf(dir() / "missing"), std::nullopt);
    EXPECT_EQ(read_upd_info_from_elf(dir()), std::nullopt);  // a folder
}

TEST_F(ElfFiles, AFifoIsNeverOpened) {
    // Opening a FIFO for reading waits for a writer: the update checks would hang on one named
    // like an AppImage.
    const KnockedFifo fifo(dir() / "Pipe.AppImage");
    ASSERT_TRUE(fifo.made());
    EXPECT_EQ(read_upd_info_from_elf(dir() / "Pipe.AppImage"), std::nullopt);
    EXPECT_FALSE(fifo.opened());
}

TEST_F(ElfFiles, TruncatedFilesGiveNothing) {
    for (const char* target : kTargets) {
        const fs::path whole = elf(target, "zsync|https://github.com/o/r/x.zsync");
        const auto size = fs::file_size(whole);
        // Every cut shorter than the whole file loses the section headers or the section.
        for (std::uintmax_t keep :
             {std::uintmax_t{8}, std::uintmax_t{40}, std::uintmax_t{70}, size / 2, size - 1}) {
            const fs::path cut = dir() / ("cut-" + std::string(target) + std::to_string(keep));
            fs::copy_file(whole, cut);
            fs::resize_file(cut, keep);
            EXPECT_EQ(read_upd_info_from_elf(cut), std::nullopt) << target << " " << keep;
        }
    }
}

TEST_F(ElfFiles, HeadersThatLieGiveNothing) {
    const fs::path good = elf("elf64-x86-64", "zsync|x");
    std::string bytes = read_file(good);
    const auto patched = [&](std::size_t at, std::initializer_list<unsigned char> values) {
        std::string copy = bytes;
        std::size_t i = at;
        for (unsigned char v : values)
            copy[i++] = static_cast<char>(v);
        const fs::path p = dir() / ("patched" + std::to_string(++n_));
        write_file(p, copy);
        return p;
    };
    // Section header table offset near the top of the 64-bit range: the arithmetic must not
    // wrap around to a readable place.
    EXPECT_EQ(read_upd_info_from_elf(patched(40, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})),
              std::nullopt);
    // Offset 0, no sections, name-table index out of range.
    EXPECT_EQ(read_upd_info_from_elf(patched(40, {0, 0, 0, 0, 0, 0, 0, 0})), std::nullopt);
    EXPECT_EQ(read_upd_info_from_elf(patched(60, {0, 0})), std::nullopt);
    EXPECT_EQ(read_upd_info_from_elf(patched(62, {0xFF, 0xFF})), std::nullopt);
    // A huge entry size makes every later header fall beyond the end.
    EXPECT_EQ(read_upd_info_from_elf(patched(58, {0xFF, 0xFF})), std::nullopt);
}

TEST_F(ElfFiles, RunsHereOnlyWhenBuiltForThisMachine) {
    using namespace daemon::providers::appimage;
    const std::string runnable = elf_appimage("exit 0\n");
    // The machine field read in the byte order the header names.
    std::string big_endian = with_elf_machine(runnable, 62 << 8);
    big_endian[5] = 2;
    ASSERT_EQ(::mkfifo((dir() / "fifo").c_str(), 0600), 0);
    const struct {
        const char* what;
        fs::path file;
        const char* why;  // none: it runs
    } cases[] = {
        {"built for x86-64", dir() / "x86_64", nullptr},
        {"built for AArch64", dir() / "aarch64", "it is built for aarch64"},
        {"32-bit x86 machine in a 64-bit header", dir() / "i386-64",
         "it is built for i386 (64-bit)"},
        {"big-endian", dir() / "big", "it is built for x86_64 (big-endian)"},
        {"an unknown machine", dir() / "riscv", "it is built for ELF machine 243"},
        {"32-bit x86 object", elf("elf32-i386", "x"), "it is built for i386"},
        {"x86-64 object, not executable", elf("elf64-x86-64", "x"), "it is not an ELF executable"},
        {"a shell script", dir() / "script", "it is not an ELF executable"},
        {"a header cut short", dir() / "cut", "it is not an ELF executable"},
        // A download cut short keeps the start of a header that names this machine.
        {"the first 20 bytes of a header", dir() / "cut20", "it is not an ELF executable"},
        {"the first 63 bytes of a header", dir() / "cut63", "it is not an ELF executable"},
        {"a whole header without its program headers", dir() / "cut64",
         "it is not an ELF executable"},
        {"program headers named past the end", dir() / "far", "it is not an ELF executable"},
        {"a folder", dir(), "it is not an ELF executable"},
        {"a FIFO, never waited on", dir() / "fifo", "it is not an ELF executable"},
        {"missing", dir() / "missing", "it is not an ELF executable"},
    };
    write_file(dir() / "x86_64", runnable);
    write_file(dir() / "aarch64", with_elf_machine(runnable, 183));
    write_file(dir() / "i386-64", with_elf_machine(runnable, 3));
    write_file(dir() / "big", big_endian);
    write_file(dir() / "riscv", with_elf_machine(runnable, 243));
    write_file(dir() / "script", "#!/bin/sh\nexit 0\n");
    write_file(dir() / "cut", runnable.substr(0, 19));
    write_file(dir() / "cut20", runnable.substr(0, 20));
    write_file(dir() / "cut63", runnable.substr(0, 63));
    write_file(dir() / "cut64", runnable.substr(0, 64));
    std::string far = runnable;
    far.replace(32, 8, std::string("\0\0\0\0\1\0\0\0", 8));  // e_phoff 2^32, little-endian
    write_file(dir() / "far", far);
    const MachineArch x86_64 = *known_arch("x86_64");
    for (const auto& c : cases) {
        const auto why = why_not_runnable(read_elf_identity(c.file), x86_64);
        EXPECT_EQ(why.value_or("runs"), c.why ? c.why : "runs") << c.what;
    }

    // The daemon's own machine, read from its own executable.
    if (this_machine().name != "x86_64")
        GTEST_SKIP() << "the cases above are for an x86-64 machine";
    EXPECT_EQ(not_for_this_machine(dir() / "x86_64", "The file"), std::nullopt);
    EXPECT_EQ(not_for_this_machine(dir() / "aarch64", "The file"),
              "The file does not run on this machine (x86_64): it is built for aarch64");
}

}  // namespace
}  // namespace vorel::test
