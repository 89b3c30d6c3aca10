#pragma once

namespace vorel {

// The daemon's well-known name, object path and interface; the daemon and the client share them.
inline constexpr const char* kBusName = "org.vorel.VorelDaemon1";
inline constexpr const char* kObjectPath = "/org/vorel/VorelDaemon1";
inline constexpr const char* kInterfaceName = "org.vorel.VorelDaemon1";

}  // namespace vorel
