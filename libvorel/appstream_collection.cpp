#include "libvorel/appstream_collection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <pugixml.hpp>

#include "libvorel/file_descriptor.h"
#include "libvorel/gzip_inflater.h"
#include "libvorel/web_url.h"

namespace vorel::appstream {
namespace {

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

// Texts need entity expansion and CDATA; nothing else (no comments, no attribute white-space
// rewriting, no DOCTYPE).
constexpr unsigned kParseFlags = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol;

void read_components(const pugi::xml_node& parent, std::vector<Component>& out) {
    for (const pugi::xml_node node : parent.children("component")) {
        if (auto component = read_component(node)) {
            out.push_back(std::move(*component));
        }
    }
}

std::optional<std::vector<Component>> parse_whole(char* data, std::size_t size) {
    pugi::xml_document doc;
    if (!doc.load_buffer_inplace(data, size, kParseFlags, pugi::encoding_auto)) {
        return std::nullopt;
    }
    const pugi::xml_node root = doc.document_element();
    if (!is(root, "components")) {
        return std::nullopt;
    }
    std::vector<Component> components;
    read_components(root, components);
    return components;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool starts_with_at(const std::string& s, std::size_t pos, std::string_view prefix) {
    return s.size() >= pos + prefix.size() &&
           std::string_view(s).substr(pos, prefix.size()) == prefix;
}

// Reads a collection as it arrives, a run of whole <component> elements at a time, so that a
// catalogue of any size is read with a small, reused amount of memory: the document is cut right
// after a "</component>" end tag and each run is parsed as an XML fragment. A run that parses
// is balanced, so the cut lay between the root's children and the result is the same as reading
// the whole document. Whatever this reader does not handle (another encoding than UTF-8, a
// DOCTYPE, an empty root element, a cut inside a comment or CDATA section, anything malformed)
// makes it give up; the caller then reads the whole document at once, which decides.
class PiecewiseReader {
public:
    // False once the reader has given up.
    bool feed(std::string_view data) {
        if (gave_up_) {
            return false;
        }
        // XML has no NUL character, and the parser takes one for the end of a fragment, reading
        // what came before it as the whole run; the whole-document reading refuses it.
        if (data.find('\0') != std::string_view::npos) {
            return give_up();
        }
        pending_.append(data);
        if (!in_body_ && !read_prolog()) {
            return !gave_up_;
        }
        return parse_complete_runs();
    }

    // At the end of the document: the rest must be the root's end tag and white space.
    std::optional<std::vector<Component>> finish() {
        if (gave_up_ || !in_body_) {
            return std::nullopt;
        }
        const auto end_tag = pending_.find("</components");
        if (end_tag == std::string::npos) {
            return std::nullopt;
        }
        std::size_t p = end_tag + 12;
        while (p < pending_.size() && is_space(pending_[p])) {
            ++p;
        }
        if (p >= pending_.size() || pending_[p] != '>') {
            return std::nullopt;
        }
        for (++p; p < pending_.size(); ++p) {
            if (!is_space(pending_[p])) {
                return std::nullopt;
            }
        }
        if (!parse_run(end_tag)) {
            return std::nullopt;
        }
        return std::move(components_);
    }

private:
    bool give_up() {
        gave_up_ = true;
        return false;
    }

    // Skips the XML declaration, comments and white space up to the root's start tag, which must
    // be <components ...>. False while more data is needed, or when giving up.
    bool read_prolog() {
        std::size_t p = starts_with_at(pending_, 0, "\xEF\xBB\xBF") ? 3 : 0;
        for (;;) {
            while (p < pending_.size() && is_space(pending_[p])) {
                ++p;
            }
            if (pending_.size() < p + 12) {
                return pending_.size() < 4096 || give_up();
            }
            if (pending_[p] != '<') {
                return give_up();
            }
            if (starts_with_at(pending_, p, "<?")) {
                const auto end = pending_.find("?>", p);
                if (end == std::string::npos) {
                    return pending_.size() < 4096 || give_up();
                }
                if (!declaration_is_utf8(std::string_view(pending_).substr(p, end - p))) {
                    return give_up();
                }
                p = end + 2;
            } else if (starts_with_at(pending_, p, "<!--")) {
                const auto end = pending_.find("-->", p + 4);
                if (end == std::string::npos) {
                    return pending_.size() < 65536 || give_up();
                }
                p = end + 3;
            } else if (starts_with_at(pending_, p, "<components") &&
                       (is_space(pending_[p + 11]) || pending_[p + 11] == '>')) {
                // The start tag ends at the first '>' outside quoted attribute values.
                char quote = 0;
                for (std::size_t i = p + 11; i < pending_.size(); ++i) {
                    const char c = pending_[i];
                    if (quote != 0) {
                        quote = c == quote ? 0 : quote;
                    } else if (c == '"' || c == '\'') {
                        quote = c;
                    } else if (c == '>') {
                        if (pending_[i - 1] == '/' || !head_is_well_formed(i + 1)) {
                            return give_up();
                        }
                        pending_.erase(0, i + 1);
                        in_body_ = true;
                        return true;
                    }
                }
                return pending_.size() < 65536 || give_up();
            } else {
                return give_up();
            }
        }
    }

    // The skipping above only finds where the root's start tag ends; whether the declaration,
    // comments and start tag (its attributes) are well-formed is left to the parser, given them
    // with an empty root, so that a malformed head fails here as it fails the whole document.
    bool head_is_well_formed(std::size_t size) const {
        std::string head = pending_.substr(0, size);
        head += "</components>";
        pugi::xml_document doc;
        return static_cast<bool>(
            doc.load_buffer_inplace(head.data(), head.size(), kParseFlags, pugi::encoding_auto));
    }

    // Only a declaration without an encoding, or with UTF-8, is read here.
    static bool declaration_is_utf8(std::string_view pi) {
        if (pi.substr(0, 5) != "<?xml" || pi.size() < 6 || !is_space(pi[5])) {
            return true;  // another processing instruction
        }
        const auto at = pi.find("encoding");
        if (at == std::string_view::npos) {
            return true;
        }
        const auto open = pi.find_first_of("\"'", at);
        if (open == std::string_view::npos) {
            return false;
        }
        const auto close = pi.find(pi[open], open + 1);
        if (close == std::string_view::npos) {
            return false;
        }
        std::string name(pi.substr(open + 1, close - open - 1));
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return name == "utf-8" || name == "utf8";
    }

    // Parses everything up to the last complete "</component>" end tag.
    bool parse_complete_runs() {
        std::size_t cut = 0;
        std::size_t pos = scan_from_;
        std::size_t resume = std::string::npos;
        while ((pos = pending_.find("</component", pos)) != std::string::npos) {
            std::size_t q = pos + 11;
            while (q < pending_.size() && is_space(pending_[q])) {
                ++q;
            }
            if (q >= pending_.size()) {
                resume = pos;  // the end tag is not complete yet
                break;
            }
            if (pending_[q] == '>') {
                cut = q + 1;
            }
            pos = q;
        }
        if (resume == std::string::npos) {
            resume = pending_.size() >= 11 ? pending_.size() - 11 : 0;
        }
        scan_from_ = std::max(resume, cut);
        if (cut == 0) {
            return true;
        }
        if (!parse_run(cut)) {
            return give_up();
        }
        pending_.erase(0, cut);
        scan_from_ -= cut;
        return true;
    }

    // Parses pending_[0, size) as a fragment of the root's content.
    bool parse_run(std::size_t size) {
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(pending_.data(), size, kParseFlags | pugi::parse_fragment,
                                     pugi::encoding_utf8)) {
            return false;
        }
        read_components(doc, components_);
        return true;
    }

    std::string pending_;
    std::size_t scan_from_ = 0;
    bool in_body_ = false;
    bool gave_up_ = false;
    std::vector<Component> components_;
};

std::optional<std::string> read_whole_file(int fd) {
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return std::nullopt;
    }
    std::string data;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            return data;
        }
        data.append(chunk, static_cast<std::size_t>(n));
    }
}

enum class Outcome { Done, Failed, WholeDocumentNeeded };

// Streams the file through the piecewise reader.
Outcome read_piecewise(int fd, Compression compression, std::vector<Component>& out) {
    PiecewiseReader reader;
    GzipInflater inflater;
    std::vector<char> chunk(256 * 1024);
    bool reader_ok = true;
    auto to_reader = [&](std::string_view piece) { return reader_ok = reader.feed(piece); };
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Outcome::Failed;
        }
        if (n == 0) {
            break;
        }
        const std::string_view piece(chunk.data(), static_cast<std::size_t>(n));
        if (compression == Compression::None) {
            if (!to_reader(piece)) {
                return Outcome::WholeDocumentNeeded;
            }
            continue;
        }
        const auto status = inflater.feed(piece, to_reader);
        if (status == GzipInflater::Status::Error) {
            return Outcome::Failed;
        }
        if (status == GzipInflater::Status::Stopped) {
            return Outcome::WholeDocumentNeeded;
        }
        if (status == GzipInflater::Status::End) {
            break;
        }
    }
    if (compression == Compression::Gzip) {
        const auto status = inflater.finish();
        if (status == GzipInflater::Status::Error) {
            return Outcome::Failed;
        }
    }
    if (!reader_ok) {
        return Outcome::WholeDocumentNeeded;
    }
    auto components = reader.finish();
    if (!components) {
        return Outcome::WholeDocumentNeeded;
    }
    out = std::move(*components);
    return Outcome::Done;
}

}  // namespace

std::optional<std::vector<Component>> parse_collection(std::string& xml) {
    return parse_whole(xml.data(), xml.size());
}

std::optional<std::vector<Component>> read_collection(const std::filesystem::path& file,
                                                      Compression compression) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    std::vector<Component> components;
    switch (read_piecewise(fd.get(), compression, components)) {
        case Outcome::Done:
            return components;
        case Outcome::Failed:
            return std::nullopt;
        case Outcome::WholeDocumentNeeded:
            break;
    }
    auto data = read_whole_file(fd.get());
    if (data && compression == Compression::Gzip) {
        data = gunzip(*data);
    }
    if (!data) {
        return std::nullopt;
    }
    return parse_whole(data->data(), data->size());
}

}  // namespace vorel::appstream
