// The Flatpak provider's pure pieces: reference file keys and their GPG key, candidate remotes and
// branches, and the clamping of libflatpak's percentages.
#include <gtest/gtest.h>

#include "vorel-daemon/providers/flatpak/candidates.h"
#include "vorel-daemon/providers/flatpak/flatpak_progress.h"
#include "vorel-daemon/providers/flatpak/gpg_key.h"
#include "vorel-daemon/providers/flatpak/ref_file.h"

using namespace vorel::daemon::providers::flatpak;

TEST(FlatpakRefFile, ReadsItsKeys) {
    const struct {
        const char* text;
        RefFile expected;
    } cases[] = {
        {"[Flatpak Ref]\nName=org.a.App\nUrl=https://a.example/repo\nGPGKey=QUJD\n"
         "SuggestRemoteName=a\n",
         {"https://a.example/repo", "QUJD", "a", "org.a.App"}},
        // Carriage returns and blanks around the line go, the value is the rest of the line; the
        // last value of a key wins.
        {"Url=one\r\n  Url=two  \r\n\tGPGKey= K \r\n", {"two", " K", "", ""}},
        // Letter case counts; a key must start the line; other lines are ignored.
        {"url=x\nX-Url=y\n[Url=z]\nTitle=Url=w\n", {"", "", "", ""}},
        {"Url=\nSuggestRemoteName=\n", {"", "", "", ""}},
        {"", {"", "", "", ""}},
        // Invalid UTF-8 is replaced, not fatal.
        {"SuggestRemoteName=r\xff\nUrl=u\n", {"u", "", "r\xEF\xBF\xBD", ""}},
    };
    for (const auto& c : cases) {
        const RefFile got = RefFile::parse(c.text);
        EXPECT_EQ(got.url, c.expected.url) << c.text;
        EXPECT_EQ(got.gpg_key, c.expected.gpg_key) << c.text;
        EXPECT_EQ(got.suggest_remote_name, c.expected.suggest_remote_name) << c.text;
        EXPECT_EQ(got.name, c.expected.name) << c.text;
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
