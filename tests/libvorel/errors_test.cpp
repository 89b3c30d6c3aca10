/*
 * Checks that each VorelError factory yields its kind and reads as a fixed prefix plus the
 * payload, that a cancel takes the kind of the failing source (a provider error by default), and
 * that errors and values travel in a Result.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "libvorel/errors.h"

namespace vorel {
namespace {

TEST(VorelError, DisplaysTheFixedPrefixFollowedByThePayload) {
    struct Case {
        VorelError error;
        VorelError::Kind kind;
        std::string text;
    };
    // The empty, quoted and multi-line payloads show that the payload is appended unchanged,
    // without escaping or trimming.
    const Case cases[] = {
        {VorelError::package_not_found("com.valvesoftware.Steam"),
         VorelError::Kind::PackageNotFound, "Package not found: com.valvesoftware.Steam"},
        {VorelError::transaction_failed("boom"), VorelError::Kind::TransactionFailed,
         "Transaction failed: boom"},
        {VorelError::provider_error(""), VorelError::Kind::ProviderError, "Provider error: "},
        {VorelError::dbus_error("a: \"b\"\nc"), VorelError::Kind::DBusError,
         "D-Bus error: a: \"b\"\nc"},
        {VorelError::io_error(std::string("disk full")), VorelError::Kind::IoError,
         "IO error: disk full"},
        // A cancel reads as a failure of the source's own kind.
        {VorelError::cancelled(), VorelError::Kind::ProviderError, "Provider error: Cancelled"},
        {VorelError::cancelled(VorelError::Kind::TransactionFailed),
         VorelError::Kind::TransactionFailed, "Transaction failed: Cancelled"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.to_string(), c.text);
    }
}

TEST(VorelError, IoErrorCarriesTheSystemsDescription) {
    // Built from an error_code, the payload is the system's own text for the code, so the
    // expectation uses strerror rather than fixed wording.
    const auto error = VorelError::io_error(std::error_code(ENOENT, std::generic_category()));
    EXPECT_EQ(error.kind(), VorelError::Kind::IoError);
    EXPECT_EQ(error.to_string(), std::string("IO error: ") + std::strerror(ENOENT));
}

TEST(VorelError, TravelsInsideAResult) {
    // A Result converts implicitly from either an error or a value; a default-made Result<void>
    // counts as success.
    Result<int> failed = VorelError::package_not_found("x");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().to_string(), "Package not found: x");
    Result<int> fine = 3;
    ASSERT_TRUE(fine.ok());
    EXPECT_EQ(fine.value(), 3);
    Result<void> done;
    EXPECT_TRUE(done.ok());
}

}  // namespace
}  // namespace vorel
