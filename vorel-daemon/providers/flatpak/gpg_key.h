#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vorel::daemon::providers::flatpak {

// The key a reference's "GPGKey=" carries, decoded: standard Base64 (padded or not) of an OpenPGP
// public key, binary or armoured, as gpg exports it. None for anything else: text with characters
// outside the alphabet, or padding that is not at the end, or data that does not begin as a
// public key does. libflatpak would store such a remote with signature checks on and no key it
// can use, and fail half-way.
std::optional<std::vector<unsigned char>> decode_gpg_key(std::string_view base64);

}  // namespace vorel::daemon::providers::flatpak
