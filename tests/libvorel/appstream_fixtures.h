#pragma once

// Builders for AppStream catalogue fixtures: collection documents, gzip data and Flatpak-style
// catalogue trees (<root>/<remote>/<arch>/active/appstream.xml[.gz]) in a temporary folder.

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorel::test::appstream_fixtures {

inline std::string gzip(std::string_view data) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int ret = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (ret != Z_STREAM_END) {
        throw std::runtime_error("deflate");
    }
    return out;
}

// A minimal application component: type, id and untranslated name, plus `extra` elements.
inline std::string component(std::string_view id, std::string_view extra = {},
                             std::string_view type = "desktop-application") {
    std::string xml = "<component type=\"" + std::string(type) + "\"><id>" + std::string(id) +
                      "</id><name>" + std::string(id) + " name</name>";
    xml += extra;
    xml += "</component>\n";
    return xml;
}

inline std::string collection(std::initializer_list<std::string> components) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<components version=\"0.8\">\n";
    for (const auto& c : components) {
        xml += c;
    }
    xml += "</components>\n";
    return xml;
}

inline void write_file(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

inline std::filesystem::path active_dir(const std::filesystem::path& root, std::string_view remote,
                                        std::string_view arch = "x86_64") {
    return root / std::string(remote) / std::string(arch) / "active";
}

// Writes <root>/<remote>/<arch>/active/appstream.xml.gz.
inline void write_gz(const std::filesystem::path& root, std::string_view remote,
                     std::string_view xml, std::string_view arch = "x86_64") {
    write_file(active_dir(root, remote, arch) / "appstream.xml.gz", gzip(xml));
}

// Writes <root>/<remote>/<arch>/active/appstream.xml.
inline void write_plain(const std::filesystem::path& root, std::string_view remote,
                        std::string_view xml, std::string_view arch = "x86_64") {
    write_file(active_dir(root, remote, arch) / "appstream.xml", xml);
}

}  // namespace vorel::test::appstream_fixtures
