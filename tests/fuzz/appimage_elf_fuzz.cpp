// The update information of an AppImage's ELF file (".upd_info"), on files of any content: the
// reader never fails, reads no further than the file, and what it gives is UTF-8 text that is
// neither empty nor longer than the 2048 bytes it reads of the section.
#include "fuzz_support.h"
#include "libvorel/utf8_lossy.h"
#include "vorel-daemon/providers/appimage/elf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = vorel::fuzz::scratch_dir() / "app.AppImage";
    vorel::fuzz::write_file(file, vorel::fuzz::as_text(data, size));
    const auto info = vorel::daemon::providers::appimage::read_upd_info_from_elf(file);
    if (info) {
        VOREL_FUZZ_CHECK(!info->empty() && info->size() <= 2048);
        VOREL_FUZZ_CHECK(vorel::is_valid_utf8(*info));
        VOREL_FUZZ_CHECK(info->find('\0') == std::string::npos);
    }
    return 0;
}
