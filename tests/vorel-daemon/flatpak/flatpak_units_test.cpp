// The Flatpak provider's pure pieces: reference file keys and their GPG key, candidate remotes and
// branches, and the clamping of libflatpak's percentages.
#include <gtest/gtest.h>

#include "vorel-daemon/providers/flatpak/candidates.h"
#include "vorel-daemon/providers/flatpak/flatpak_progress.h"
#include "vorel-daemon/providers/flatpak/gpg_key.h"
#include "vorel-daemon/providers/flatpak/ref_file.h"

using namespace vorel::daemon::providers::flatpak;

// The keys are read as libflatpak reads a reference: a key file, group "[Flatpak Ref]".
TEST(FlatpakRefFile, ReadsItsKeysAsAKeyFile) {
    const struct {
        const char* text;
        RefFile expected;
    } cases[] = {
        {"[Flatpak Ref]\nName=org.a.App\nUrl=https://a.example/repo\nGPGKey=QUJD\n"
         "SuggestRemoteName=a\n",
         {"https://a.example/repo", "QUJD", "a", "org.a.App"}},
        // Blanks or tabs around '=' and at the start of a value are no part of it, nor are those
        // around the key's Base64 text; the last value of a key wins.
        {"[Flatpak Ref]\nGPGKey = QUJD\nUrl\t=\tone\n", {"one", "QUJD", "", ""}},
        {"[Flatpak Ref]\nGPGKey= QUJD \t\n", {"", "QUJD", "", ""}},
        {"[Flatpak Ref]\r\n  Url=one\r\n  Url = two\r\n", {"two", "", "", ""}},
        // Escapes are read; blanks at the end of other values stay, as libflatpak keeps them.
        {"[Flatpak Ref]\nSuggestRemoteName=a\\sb\nUrl=u  \n", {"u  ", "", "a b", ""}},
        // Letter case counts; keys of another group are another group's; comments and empty lines
        // are nothing.
        {"# Url=c\n\n[Flatpak Ref]\nurl=x\nX-Url=y\n[Other]\nUrl=z\nGPGKey=QUJD\n",
         {"", "", "", ""}},
        {"[Flatpak Ref]\nUrl=\nGPGKey=  \n", {"", "", "", ""}},
        {"", {"", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = RefFile::parse(c.text);
        ASSERT_TRUE(got.ok()) << got.error().to_string();
        EXPECT_EQ(got.value().url, c.expected.url);
        EXPECT_EQ(got.value().gpg_key, c.expected.gpg_key);
        EXPECT_EQ(got.value().suggest_remote_name, c.expected.suggest_remote_name);
        EXPECT_EQ(got.value().name, c.expected.name);
    }
}

// What the key-file reader refuses is refused whole, with its reason, as libflatpak refuses it.
TEST(FlatpakRefFile, WhatTheKeyFileReaderRefusesIsRefused) {
    const char* cases[] = {
        "Url=one\n[Flatpak Ref]\n",                         // a key before the first group
        "[Flatpak Ref]\nUrl=one\n<html>\n",                 // a line that is no key
        "[Flatpak Ref]\nSuggestRemoteName=r\xff\nUrl=u\n",  // a value that is not UTF-8
        "[Flatpak Ref]\nGPGKey=QUJD\xff\n",
        "[Flatpak Ref]\nTitle=\xc3\n",
        "<!DOCTYPE html>\n<title>404 Not Found</title>\n",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const auto got = RefFile::parse(text);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().kind(), vorel::VorelError::Kind::TransactionFailed);
        EXPECT_EQ(got.error().to_string().rfind("Transaction failed: Invalid .flatpakref: ", 0), 0u)
            << got.error().to_string();
    }
}

TEST(FlatpakGpgKey, OnlyBase64OfAPublicKeyIsAKey) {
    // "mQ" begins an old-format public-key packet (0x99), "xj" a new-format one (0xc6).
    const std::vector<unsigned char> old_format{0x99, 0x00, 0x33, 0x04, 0x65, 0x00,
                                                0x00, 0x00, 0x16, 0x09, 0x2b, 0x06};
    const struct {
        const char* text;
        bool key;
    } cases[] = {
        {"mQAzBGUAAAAWCSsG", true},              // old_format above
        {"mQAzBGUAAAAWCSsGAQ==", true},          // padded
        {"mQAzBGUAAAAWCSsGAQ", true},            // the same, padding left off
        {"xjMEZQAAABYJKwYBBAHaRw8BAQdA", true},  // new packet format
        {"LS0tLS1CRUdJTiBQR1AgUFVCTElDIEtFWSBCTE9DSy0tLS0tCg==", true},  // armoured
        {"", false},
        {"mQAzBGUAAAAWCSs*", false},     // a character outside the alphabet
        {"mQAz BGUAAAAWCSsG", false},    // a blank inside
        {"mQAzBGUAAAAWCSsGA", false},    // a lone sextet at the end
        {"mQAzBGUAAAAWCSsGAQ=", false},  // padding that does not complete the group
        {"mQAz=BGUAAAAWCSsG", false},    // padding inside
        {"mQAzBGU=", false},             // too short for a key
        {"aGVsbG8gd29ybGQgdGhpcyBpcyBub3QgYSBrZXk=", false},  // text
        {"tAAzBGUAAAAWCSsG", false},              // an old-format user id packet (tag 13)
        {"zTMEZQAAABYJKwYBBAHaRw8BAQdA", false},  // a new-format user id packet
    };
    for (const auto& c : cases) {
        const auto key = decode_gpg_key(c.text);
        EXPECT_EQ(key.has_value(), c.key) << c.text;
    }
    EXPECT_EQ(decode_gpg_key("mQAzBGUAAAAWCSsG"), old_format);
}

TEST(FlatpakCandidates, RemotesAndBranchesInOrder) {
    using V = std::vector<std::string>;
    EXPECT_EQ(candidate_remotes(std::nullopt), V{"flathub"});
    EXPECT_EQ(candidate_remotes("flathub"), V{"flathub"});
    EXPECT_EQ(candidate_remotes("test"), (V{"test", "flathub"}));

    EXPECT_EQ(candidate_branches(std::nullopt), (V{"stable", "master", "beta", "main"}));
    EXPECT_EQ(candidate_branches(""), (V{"stable", "master", "beta", "main"}));
    EXPECT_EQ(candidate_branches("stable"), (V{"stable", "master", "beta", "main"}));
    EXPECT_EQ(candidate_branches("beta"), (V{"beta", "stable", "master", "main"}));
    EXPECT_EQ(candidate_branches("24.08"), (V{"24.08", "stable", "master", "beta", "main"}));
}

TEST(FlatpakProgress, PercentagesAreClamped) {
    EXPECT_EQ(clamp_percent(-1), 0);
    EXPECT_EQ(clamp_percent(0), 0);
    EXPECT_EQ(clamp_percent(57), 57);
    EXPECT_EQ(clamp_percent(100), 100);
    EXPECT_EQ(clamp_percent(130), 100);
    EXPECT_EQ(clamp_percent(std::numeric_limits<int>::min()), 0);
}
