/*
 * Checks that Transaction::create starts a record as pending at progress 0 with the given type,
 * package id and provider and a random version-4 UUID, and that provider names convert both ways
 * with exact, case-sensitive spelling.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "libvorel/types.h"

namespace vorel {
namespace {

TEST(Records, NewTransactionIsPendingWithAFreshVersion4Id) {
    // Lowercase hex only, with version digit 4 and a variant digit of 8, 9, a or b.
    const std::regex uuid_v4(
        "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> ids;
    for (int i = 0; i < 200; ++i) {
        auto transaction =
            Transaction::create(TransactionType::Remove, "org.x.Y", Provider::Lutris);
        EXPECT_TRUE(std::regex_match(transaction.id, uuid_v4)) << transaction.id;
        EXPECT_EQ(transaction.status, TransactionStatus::pending());
        EXPECT_EQ(transaction.progress, 0);
        EXPECT_EQ(transaction.transaction_type, TransactionType::Remove);
        EXPECT_EQ(transaction.package_id, "org.x.Y");
        EXPECT_EQ(transaction.provider, Provider::Lutris);
        ids.insert(transaction.id);
    }
    // 200 creations must give 200 distinct ids.
    EXPECT_EQ(ids.size(), 200u);
}

TEST(Records, ProviderNamesRoundTripAndAreCaseSensitive) {
    for (Provider provider :
         {Provider::Flatpak, Provider::Distrobox, Provider::Lutris, Provider::AppImage}) {
        EXPECT_EQ(provider_from_name(provider_name(provider)), provider);
    }
    EXPECT_EQ(provider_name(Provider::Distrobox), "Distrobox");
    EXPECT_EQ(provider_name(Provider::AppImage), "AppImage");
    // Wrong case, an unknown name, empty text and a trailing space all give nullopt.
    for (const char* name : {"flatpak", "Native", "Appimage", "", "Flatpak "}) {
        EXPECT_EQ(provider_from_name(name), std::nullopt) << name;
    }
}

}  // namespace
}  // namespace vorel
