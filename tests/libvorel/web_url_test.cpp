#include <gtest/gtest.h>

#include "libvorel/utf8_lossy.h"
#include "libvorel/web_url.h"

namespace {

using vorel::normalize_url;

struct UrlCase {
    const char* input;
    const char* expected;  // null: not a valid absolute URL
};

TEST(WebUrl, SerialisesLikeTheUrlStandard) {
    const UrlCase cases[] = {
        {"https://example.org/a/b.png", "https://example.org/a/b.png"},
        {"https://Example.ORG", "https://example.org/"},
        {"HTTPS://A.ORG", "https://a.org/"},
        {"http://a.org:80/x/../y z", "http://a.org/y%20z"},
        {"https://a.org:443", "https://a.org/"},
        {"https://a.org:8443/p", "https://a.org:8443/p"},
        {"https://a.org:0080/", "https://a.org:80/"},
        {"https://a.org:/p", "https://a.org/p"},
        {"  https://a.org/a\tb\n ", "https://a.org/ab"},
        {"https://a.org/a/./b/../c/", "https://a.org/a/c/"},
        {"https://a.org/%2e%2E/x/%2e", "https://a.org/x/"},
        {"https://a.org/..", "https://a.org/"},
        {"https://a.org//double", "https://a.org//double"},
        {"https://a.org\\path\\x", "https://a.org/path/x"},
        {"https:a.org/x", "https://a.org/x"},
        {"https:////a.org/x", "https://a.org/x"},
        {"https:///x", "https://x/"},
        {"https://user:pa ss@a.org/", "https://user:pa%20ss@a.org/"},
        {"https://@a.org/", "https://a.org/"},
        {"https://a.org/?q=a b'c#frag ment", "https://a.org/?q=a%20b%27c#frag%20ment"},
        {"https://a.org/path?", "https://a.org/path?"},
        {"https://a.org/p{x}`", "https://a.org/p%7Bx%7D%60"},
        {"https://a.org/100%/x", "https://a.org/100%/x"},
        {"https://a.org/\xc3\xbcn\xc3\xaf", "https://a.org/%C3%BCn%C3%AF"},
        {"https://b\xc3\xbc"
         "cher.de/",
         "https://xn--bcher-kva.de/"},
        {"https://a%2eorg/", "https://a.org/"},
        {"https://0x7f.1/", "https://127.0.0.1/"},
        {"http://192.168.0.1.", "http://192.168.0.1/"},
        {"https://[0:0:0:0:0:0:0:1]:8080/", "https://[::1]:8080/"},
        {"https://[2001:DB8:0:0:1:0:0:1]/", "https://[2001:db8::1:0:0:1]/"},
        {"https://[::ffff:192.168.0.1]/", "https://[::ffff:c0a8:1]/"},
        {"file:///usr/share/x.png", "file:///usr/share/x.png"},
        {"file://localhost/etc/x", "file:///etc/x"},
        {"mailto:Someone@Example.org", "mailto:Someone@Example.org"},
        {"foo://Host/a/../b", "foo://Host/b"},
        {"foo:/a/../b", "foo:/b"},
        {"", nullptr},
        {"example.org", nullptr},
        {"/relative/path", nullptr},
        {"1http://a.org/", nullptr},
        {"https://", nullptr},
        {"https:///", nullptr},
        {"https://a.org:99999/", nullptr},
        {"https://a.org:12a/", nullptr},
        {"https://a b.org/", nullptr},
        {"https://a<b.org/", nullptr},
        {"https://user@/", nullptr},
        {"http://[::1/", nullptr},
        {"http://[1:2:3]/", nullptr},
        {"https://256.256.256.256/", nullptr},
        {"http://1.2.3.4.5/", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = normalize_url(c.input);
        if (c.expected == nullptr) {
            EXPECT_FALSE(got.has_value()) << c.input << " gave " << got.value_or("");
        } else {
            EXPECT_EQ(got.value_or("<none>"), c.expected) << c.input;
        }
    }
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubsequence) {
    EXPECT_EQ(vorel::utf8_lossy("plain"), "plain");
    EXPECT_EQ(vorel::utf8_lossy("\xf0\x9f\x98\x80"), "\xf0\x9f\x98\x80");
    EXPECT_EQ(vorel::utf8_lossy("a\xff"
                                "b"),
              "a\xef\xbf\xbd"
              "b");
    // A truncated three-byte sequence is one maximal subpart: one replacement.
    EXPECT_EQ(vorel::utf8_lossy("x\xe2\x82"), "x\xef\xbf\xbd");
    // An encoded surrogate is invalid from its second byte on: three replacements.
    EXPECT_EQ(vorel::utf8_lossy("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    // Overlong form.
    EXPECT_EQ(vorel::utf8_lossy("\xc0\xaf"), "\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_FALSE(vorel::is_valid_utf8("\xf4\x90\x80\x80"));
    EXPECT_TRUE(vorel::is_valid_utf8("\xf4\x8f\xbf\xbf"));
}

// The display form of raw AppImage names and paths.
TEST(Utf8Lossy, RawNamesForDisplay) {
    EXPECT_EQ(vorel::utf8_lossy("Tool-1.2"), "Tool-1.2");
    EXPECT_EQ(vorel::utf8_lossy("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(vorel::utf8_lossy("a\xFF"
                                "b"),
              "a\xEF\xBF\xBD"
              "b");
    // A cut-off sequence is one replacement, and the byte after it is kept.
    EXPECT_EQ(vorel::utf8_lossy("\xE2\x82"
                                "x"),
              "\xEF\xBF\xBD"
              "x");
    EXPECT_EQ(vorel::utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
