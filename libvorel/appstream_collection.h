#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libvorel/appstream_component.h"

namespace vorel::appstream {

// Reading AppStream collections (a <components> document) into components, in document order.
//
// What is read of a <component>: its type attribute, the first <id>, the first untranslated
// <name> and <summary> (no xml:lang, or xml:lang="C"), every <icon> of a known type (stock,
// cached, local, remote), <screenshots>/<screenshot>/<image> (type source, thumbnail, or none for
// source), <categories>/<category>, the first <content_rating> with its <content_attribute>s of a
// known value, the first <project_license> and every <url> with its type. Texts are trimmed of
// surrounding ASCII white space; addresses are normalised as WHATWG URLs, and an icon, image or
// url whose address does not parse is left out. A component without an id is left out.

// Parses a collection held in `xml`; the buffer is used as scratch space and left modified.
// None when the document is not well-formed XML or its root is not <components>.
std::optional<std::vector<Component>> parse_collection(std::string& xml);

// Reads and parses a collection file, gzip-compressed or plain; none when the file cannot be
// read, decompressed or parsed. The file is read piece by piece with little memory; the result is
// the same as parse_collection of its whole content.
enum class Compression { None, Gzip };
std::optional<std::vector<Component>> read_collection(const std::filesystem::path& file,
                                                      Compression compression);

}  // namespace vorel::appstream
