// The settings file on any content: loading never fails or throws, and settings that were read
// from it are saved and read back unchanged.
#include <cstdlib>

#include "fuzz_support.h"
#include "libvorel/settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("XDG_CONFIG_HOME", vorel::fuzz::scratch_dir().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vorel::fuzz::write_file(vorel::Settings::path(), vorel::fuzz::as_text(data, size));
    const vorel::Settings loaded = vorel::Settings::load();
    (void)loaded.preferred_for("org.godotengine.Godot");
    VOREL_FUZZ_CHECK(loaded.save().ok());
    VOREL_FUZZ_CHECK(vorel::Settings::load() == loaded);
    return 0;
}
