#include "libvorel/settings.h"

#include <toml++/toml.h>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "libvorel/atomic_file.h"

namespace vorel {

std::filesystem::path Settings::path() {
    std::filesystem::path base;
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    if (config_home != nullptr && *config_home != '\0') {
        base = config_home;
    } else if (const char* home = std::getenv("HOME"); home != nullptr) {
        base = std::filesystem::path(home) / ".config";
    } else {
        base = ".config";
    }
    return base / "vorel" / "settings.toml";
}

Settings Settings::load() {
    std::ifstream file(path(), std::ios::binary);
    if (!file) {
        return {};
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad()) {
        return {};
    }
    const std::string text = contents.str();
    try {
        // The parser refuses text that is not UTF-8 and keys given twice.
        const toml::table table = toml::parse(text);
        const auto* provider_node = table.get_as<std::string>("preferred_provider");
        const auto* ignore_node = table.get_as<bool>("ignore_native_preference");
        if (provider_node == nullptr || ignore_node == nullptr) {
            return {};
        }
        const auto provider = provider_from_name(provider_node->get());
        if (!provider) {
            return {};
        }
        Settings settings;
        settings.preferred_provider = *provider;
        settings.ignore_native_preference = ignore_node->get();
        return settings;
    } catch (const toml::parse_error&) {
        return {};
    }
}

Expected<void, std::string> Settings::save() const {
    const std::filesystem::path file_path = path();
    if (file_path.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(file_path.parent_path(), error);
        if (error) {
            return "cannot create folder " + file_path.parent_path().string() + ": " +
                   error.message();
        }
    }

    std::string text = "preferred_provider = \"";
    text += provider_name(preferred_provider);
    text += "\"\nignore_native_preference = ";
    text += ignore_native_preference ? "true" : "false";
    text += "\n";

    // Written to a temporary file in the same folder and renamed over the old file, so that a
    // failure part-way never leaves a truncated settings file behind.
    return write_file_atomically(file_path, text);
}

Provider Settings::preferred_for(std::string_view app_id) const {
    if (ignore_native_preference) {
        return preferred_provider;
    }
    const auto list = nlohmann::json::parse(NATIVE_PREFERRED_APPS, nullptr, false);
    if (!list.is_array()) {
        return preferred_provider;
    }
    for (const auto& entry : list) {
        if (!entry.is_string()) {
            return preferred_provider;
        }
    }
    for (const auto& entry : list) {
        if (entry.get_ref<const std::string&>() == app_id) {
            return Provider::Distrobox;
        }
    }
    return preferred_provider;
}

}  // namespace vorel
