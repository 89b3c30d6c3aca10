#include "vorel-daemon/providers/appimage/elf.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QString>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "libvorel/file_descriptor.h"
#include "libvorel/regular_file.h"

namespace vorel::daemon::providers::appimage {

namespace {

constexpr std::uint64_t kNameTableLimit = 1048576;
constexpr std::uint64_t kSectionLimit = 2048;

class File {
public:
    // Only a regular file is opened: a FIFO named like an AppImage would hold the reader.
    explicit File(const std::filesystem::path& path) {
        std::error_code ignored;
        fd_ = vorel::open_regular_file(path, ignored);
    }
    bool ok() const { return fd_.get() >= 0; }
    // The file's length, or nothing when it cannot be told.
    std::optional<std::uint64_t> size() const {
        struct stat st {};
        if (::fstat(fd_.get(), &st) != 0 || st.st_size < 0)
            return std::nullopt;
        return static_cast<std::uint64_t>(st.st_size);
    }

    // Exactly `size` bytes at `offset`, or false (a short read included).
    bool read_at(std::uint64_t offset, void* buffer, std::size_t size) const {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            return false;
        auto* out = static_cast<char*>(buffer);
        std::size_t done = 0;
        while (done < size) {
            const std::uint64_t at = offset + done;
            if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
                return false;
            const ssize_t n = ::pread(fd_.get(), out + done, size - done, static_cast<off_t>(at));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (n == 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    vorel::FileDescriptor fd_;
};

// Integers of the header and section headers, in the byte order the file names.
struct Layout {
    bool is64;
    bool little;

    std::uint64_t uint(const unsigned char* p, int bytes) const {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            const int k = little ? bytes - 1 - i : i;
            v = (v << 8) | p[k];
        }
        return v;
    }
    std::size_t header_size() const { return is64 ? 64 : 52; }
    std::size_t section_header_size() const { return is64 ? 64 : 40; }
};

// a + b * c, or nothing when it does not fit in 64 bits.
std::optional<std::uint64_t> offset_of(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    std::uint64_t product = 0;
    std::uint64_t sum = 0;
    if (__builtin_mul_overflow(b, c, &product) || __builtin_add_overflow(a, product, &sum))
        return std::nullopt;
    return sum;
}

struct Section {
    std::uint32_t name = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

std::optional<Section> read_section(const File& file, const Layout& layout, std::uint64_t at) {
    std::array<unsigned char, 64> sh{};
    if (!file.read_at(at, sh.data(), layout.section_header_size()))
        return std::nullopt;
    Section s;
    s.name = static_cast<std::uint32_t>(layout.uint(sh.data(), 4));
    if (layout.is64) {
        s.offset = layout.uint(sh.data() + 24, 8);
        s.size = layout.uint(sh.data() + 32, 8);
    } else {
        s.offset = layout.uint(sh.data() + 16, 4);
        s.size = layout.uint(sh.data() + 20, 4);
    }
    return s;
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::optional<std::string> trimmed_text(const std::vector<char>& bytes) {
    auto end = std::find(bytes.begin(), bytes.end(), '\0');
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(end - bytes.begin()));
    const QString text = QString::fromUtf8(raw);
    if (text.toUtf8() != raw)
        return std::nullopt;  // not UTF-8
    const std::u32string wide = text.toStdU32String();
    std::size_t first = 0, last = wide.size();
    while (first < last && is_unicode_space(wide[first]))
        ++first;
    while (last > first && is_unicode_space(wide[last - 1]))
        --last;
    if (first == last)
        return std::nullopt;
    return QString::fromStdU32String(wide.substr(first, last - first)).toStdString();
}

}  // namespace

std::optional<std::string> read_upd_info_from_elf(const std::filesystem::path& path) {
    File file(path);
    if (!file.ok())
        return std::nullopt;
    std::array<unsigned char, 64> header{};
    if (!file.read_at(0, header.data(), 8))
        return std::nullopt;
    if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F')
        return std::nullopt;
    const Layout layout{header[4] == 2, header[5] == 1};
    if (!file.read_at(0, header.data(), layout.header_size()))
        return std::nullopt;

    const std::uint64_t table =
        layout.is64 ? layout.uint(&header[40], 8) : layout.uint(&header[32], 4);
    const std::uint64_t entry_size = layout.uint(&header[layout.is64 ? 58 : 46], 2);
    const std::uint64_t count = layout.uint(&header[layout.is64 ? 60 : 48], 2);
    const std::uint64_t names_index = layout.uint(&header[layout.is64 ? 62 : 50], 2);
    if (table == 0 || count == 0 || names_index >= count)
        return std::nullopt;

    const auto names_at = offset_of(table, names_index, entry_size);
    if (!names_at)
        return std::nullopt;
    const auto names_section = read_section(file, layout, *names_at);
    if (!names_section)
        return std::nullopt;
    std::vector<char> names(std::min(names_section->size, kNameTableLimit));
    if (!file.read_at(names_section->offset, names.data(), names.size()))
        return std::nullopt;

    static constexpr std::string_view kWanted = ".upd_info";
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto at = offset_of(table, i, entry_size);
        if (!at)
            return std::nullopt;
        const auto section = read_section(file, layout, *at);
        if (!section)
            return std::nullopt;
        if (section->name >= names.size())
            continue;
        const char* start = names.data() + section->name;
        const std::size_t room = names.size() - section->name;
        const std::size_t length = ::strnlen(start, room);
        if (std::string_view(start, length) != kWanted)
            continue;
        std::vector<char> contents(std::min(section->size, kSectionLimit));
        if (!file.read_at(section->offset, contents.data(), contents.size()))
            return std::nullopt;
        return trimmed_text(contents);
    }
    return std::nullopt;
}

namespace {

// Whether the whole ELF header and the program header table it names lie within the file: the
// loader needs both, and a file cut short passes the first bytes of the header alone.
bool program_headers_fit(const File& file, const Layout& layout) {
    std::array<unsigned char, 64> header{};
    const auto size = file.size();
    if (!size || !file.read_at(0, header.data(), layout.header_size()))
        return false;
    const std::uint64_t offset =
        layout.is64 ? layout.uint(&header[32], 8) : layout.uint(&header[28], 4);
    const std::uint64_t entry_size = layout.uint(&header[layout.is64 ? 54 : 42], 2);
    const std::uint64_t count = layout.uint(&header[layout.is64 ? 56 : 44], 2);
    const auto end = offset_of(offset, entry_size, count);
    return end && *end <= *size;
}

}  // namespace

std::optional<ElfIdentity> read_elf_identity(const std::filesystem::path& path) {
    const File file(path);
    std::array<unsigned char, 20> header{};
    if (!file.ok() || !file.read_at(0, header.data(), header.size()))
        return std::nullopt;
    if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F')
        return std::nullopt;
    ElfIdentity identity;
    identity.elf_class = header[4];
    identity.data = header[5];
    // Any byte order other than little-endian reads as big-endian, as for the sections.
    const Layout layout{identity.elf_class == 2, identity.data == 1};
    identity.type = static_cast<std::uint16_t>(layout.uint(&header[16], 2));
    identity.machine = static_cast<std::uint16_t>(layout.uint(&header[18], 2));
    identity.complete = program_headers_fit(file, layout);
    return identity;
}

}  // namespace vorel::daemon::providers::appimage
