#include "libvorel/appstream_collection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <pugixml.hpp>

#include "libvorel/web_url.h"

namespace vorel::appstream {
namespace {

// A byte buffer that is not zero-filled on allocation: catalogues are tens of megabytes and are
// written over in full right away.
struct Buffer {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;      // bytes in use
    std::size_t capacity = 0;  // bytes allocated

    void reserve(std::size_t n) {
        if (n <= capacity) {
            return;
        }
        auto bigger = std::make_unique_for_overwrite<char[]>(n);
        if (size != 0) {
            std::memcpy(bigger.get(), data.get(), size);
        }
        data = std::move(bigger);
        capacity = n;
    }
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::optional<Buffer> read_file(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    Buffer buffer;
    buffer.reserve(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
        if (buffer.size == buffer.capacity) {
            buffer.reserve(buffer.capacity * 2);  // the file grew while being read
        }
        const ssize_t n =
            ::read(fd.get(), buffer.data.get() + buffer.size, buffer.capacity - buffer.size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            return buffer;
        }
        buffer.size += static_cast<std::size_t>(n);
    }
}

std::optional<Buffer> inflate_gzip(std::string_view in) {
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK) {
        return std::nullopt;
    }
    struct End {
        z_stream* zs;
        ~End() { inflateEnd(zs); }
    } end{&zs};

    // The last four bytes hold the size of the (last member's) content modulo 2^32: a good first
    // guess, bounded so that a forged trailer cannot make us allocate gigabytes up front.
    std::size_t guess = in.size() * 4;
    if (in.size() >= 18) {
        std::uint32_t isize = 0;
        for (int i = 3; i >= 0; --i) {
            isize = (isize << 8) |
                    static_cast<unsigned char>(in[in.size() - 4 + static_cast<std::size_t>(i)]);
        }
        guess = std::min<std::size_t>(isize, in.size() * 64);
    }
    Buffer out;
    out.reserve(std::max<std::size_t>(guess + 64, 4096));

    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    std::size_t in_left = in.size();
    for (;;) {
        if (zs.avail_in == 0 && in_left > 0) {
            const auto chunk = std::min<std::size_t>(in_left, UINT_MAX);
            zs.avail_in = static_cast<uInt>(chunk);
            in_left -= chunk;
        }
        if (out.size == out.capacity) {
            out.reserve(out.capacity * 2);
        }
        const auto room = std::min<std::size_t>(out.capacity - out.size, UINT_MAX);
        zs.next_out = reinterpret_cast<Bytef*>(out.data.get() + out.size);
        zs.avail_out = static_cast<uInt>(room);
        const int ret = inflate(&zs, Z_NO_FLUSH);
        out.size += room - zs.avail_out;
        if (ret == Z_STREAM_END) {
            // Another member follows: go on. Anything else after a complete member is padding
            // that gzip itself ignores.
            if (zs.avail_in >= 2 && zs.next_in[0] == 0x1f && zs.next_in[1] == 0x8b) {
                if (inflateReset(&zs) != Z_OK) {
                    return std::nullopt;
                }
                continue;
            }
            return out;
        }
        if (ret == Z_OK) {
            continue;
        }
        if (ret == Z_BUF_ERROR && zs.avail_out == 0) {
            continue;  // only the output was full
        }
        return std::nullopt;  // corrupt, or truncated (no input left before the end)
    }
}

void trim(std::string_view& s) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    while (!s.empty() && space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && space(s.back())) {
        s.remove_suffix(1);
    }
}

std::string_view text_of(const pugi::xml_node& node) {
    std::string_view s = node.text().get();
    trim(s);
    return s;
}

bool untranslated(const pugi::xml_node& node) {
    const pugi::xml_attribute lang = node.attribute("xml:lang");
    return !lang || std::strcmp(lang.value(), "C") == 0;
}

bool is(const pugi::xml_node& node, const char* name) {
    return std::strcmp(node.name(), name) == 0;
}

std::optional<IconKind> icon_kind(std::string_view type) {
    if (type == "stock") {
        return IconKind::Stock;
    }
    if (type == "cached") {
        return IconKind::Cached;
    }
    if (type == "remote") {
        return IconKind::Remote;
    }
    if (type == "local") {
        return IconKind::Local;
    }
    return std::nullopt;
}

std::optional<RatingValue> rating_value(std::string_view text) {
    if (text == "none") {
        return RatingValue::None;
    }
    if (text == "mild") {
        return RatingValue::Mild;
    }
    if (text == "moderate") {
        return RatingValue::Moderate;
    }
    if (text == "intense") {
        return RatingValue::Intense;
    }
    return std::nullopt;
}

void read_screenshots(const pugi::xml_node& node, Component& c) {
    for (const pugi::xml_node shot : node.children("screenshot")) {
        Screenshot screenshot;
        for (const pugi::xml_node image : shot.children("image")) {
            const std::string_view type = image.attribute("type").value();
            ImageKind kind;
            if (type.empty() || type == "source") {
                kind = ImageKind::Source;
            } else if (type == "thumbnail") {
                kind = ImageKind::Thumbnail;
            } else {
                continue;
            }
            if (auto url = normalize_url(text_of(image))) {
                screenshot.images.push_back(Image{kind, std::move(*url)});
            }
        }
        c.screenshots.push_back(std::move(screenshot));
    }
}

void read_content_rating(const pugi::xml_node& node, Component& c) {
    ContentRating rating;
    rating.type = node.attribute("type").value();
    for (const pugi::xml_node attribute : node.children("content_attribute")) {
        if (const auto value = rating_value(text_of(attribute))) {
            rating.attributes.push_back(
                ContentAttribute{attribute.attribute("id").value(), *value});
        }
    }
    c.content_rating = std::move(rating);
}

std::optional<Component> read_component(const pugi::xml_node& node) {
    Component c;
    c.type = node.attribute("type").value();
    for (const pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        if (is(child, "id")) {
            if (c.id.empty()) {
                c.id = text_of(child);
            }
        } else if (is(child, "name")) {
            if (!c.name && untranslated(child)) {
                c.name = std::string(text_of(child));
            }
        } else if (is(child, "summary")) {
            if (!c.summary && untranslated(child)) {
                c.summary = std::string(text_of(child));
            }
        } else if (is(child, "icon")) {
            const auto kind = icon_kind(child.attribute("type").value());
            const std::string_view value = text_of(child);
            if (!kind || value.empty()) {
                continue;
            }
            if (*kind == IconKind::Remote) {
                if (auto url = normalize_url(value)) {
                    c.icons.push_back(Icon{*kind, std::move(*url)});
                }
            } else {
                c.icons.push_back(Icon{*kind, std::string(value)});
            }
        } else if (is(child, "screenshots")) {
            read_screenshots(child, c);
        } else if (is(child, "categories")) {
            for (const pugi::xml_node category : child.children("category")) {
                if (const auto name = text_of(category); !name.empty()) {
                    c.categories.emplace_back(name);
                }
            }
        } else if (is(child, "content_rating")) {
            if (!c.content_rating) {
                read_content_rating(child, c);
            }
        } else if (is(child, "project_license")) {
            if (const auto license = text_of(child); !c.project_license && !license.empty()) {
                c.project_license = std::string(license);
            }
        } else if (is(child, "url")) {
            if (auto url = normalize_url(text_of(child))) {
                c.urls.push_back(ProjectUrl{child.attribute("type").value(), std::move(*url)});
            }
        }
    }
    if (c.id.empty()) {
        return std::nullopt;
    }
    return c;
}

std::optional<std::vector<Component>> parse_buffer(char* data, std::size_t size) {
    pugi::xml_document doc;
    // Texts need entity expansion and CDATA; nothing else (no comments, no attribute white-space
    // rewriting, no DOCTYPE).
    const unsigned flags = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol;
    const pugi::xml_parse_result result =
        doc.load_buffer_inplace(data, size, flags, pugi::encoding_auto);
    if (!result) {
        return std::nullopt;
    }
    const pugi::xml_node root = doc.document_element();
    if (!is(root, "components")) {
        return std::nullopt;
    }
    std::vector<Component> components;
    for (const pugi::xml_node node : root.children("component")) {
        if (auto component = read_component(node)) {
            components.push_back(std::move(*component));
        }
    }
    return components;
}

}  // namespace

std::optional<std::vector<Component>> parse_collection(std::string& xml) {
    return parse_buffer(xml.data(), xml.size());
}

std::optional<std::string> gunzip(std::string_view compressed) {
    auto out = inflate_gzip(compressed);
    if (!out) {
        return std::nullopt;
    }
    return std::string(out->data.get(), out->size);
}

std::optional<std::vector<Component>> read_collection(const std::filesystem::path& file,
                                                      Compression compression) {
    auto raw = read_file(file);
    if (!raw) {
        return std::nullopt;
    }
    if (compression == Compression::None) {
        return parse_buffer(raw->data.get(), raw->size);
    }
    auto xml = inflate_gzip(std::string_view(raw->data.get(), raw->size));
    raw.reset();
    if (!xml) {
        return std::nullopt;
    }
    return parse_buffer(xml->data.get(), xml->size);
}

}  // namespace vorel::appstream
