// Which provider a transaction record names, and the dispatcher's Flatpak test.
#include <gtest/gtest.h>

#include "vorel-daemon/provider_from_id.h"
#include "vorel-daemon/providers/multi_provider.h"

namespace vorel::daemon {
namespace {

TEST(ProviderFromIdTest, RulesApplyInTheirOrder) {
    struct Case {
        const char* id;
        Provider provider;
    };
    const Case cases[] = {
        {"lutris:game", Provider::Lutris},
        {"lutris:x.AppImage", Provider::Lutris},
        {"appimage:Tool", Provider::AppImage},
        {"/home/u/Tool.AppImage", Provider::AppImage},
        {"/home/u/tool.APPIMAGE", Provider::AppImage},
        {"/home/u/tool.deb", Provider::Distrobox},
        {"distrobox:vorel-debian:htop:deb", Provider::Distrobox},
        {"a.b;c.d", Provider::Distrobox},
        {"org.example", Provider::Distrobox},
        {"", Provider::Distrobox},
        {"org.example.App", Provider::Flatpak},
        {"Distrobox:x.y.z", Provider::Flatpak},
    };
    for (const auto& c : cases)
        EXPECT_EQ(provider_from_id(c.id), c.provider) << c.id;
}

TEST(IsFlatpakIdTest, NeedsTwoDotsAndNoOtherMark) {
    using providers::MultiProvider;
    struct Case {
        const char* id;
        bool flatpak;
    };
    const Case cases[] = {
        {"org.example.App", true}, {"org.example", false},    {"", false},
        {"lutris:a.b.c", false},   {"appimage:a.b.c", false}, {"distrobox:a.b.c", false},
        {"/home/u/a.b.c", false},  {"a.b;c.d", false},        {"Distrobox:x.y.z", true},
        {"APPIMAGE:a.b.c", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MultiProvider::is_flatpak_id(c.id), c.flatpak) << c.id;
}

}  // namespace
}  // namespace vorel::daemon
