/*
 * Checks the exact JSON text that to_json writes for packages, transactions, their enumerations
 * and lists of packages, so key order, spacing and null handling are all fixed. A package is
 * written with its fields in the order id, name, version, description, provider, installed,
 * icon_url, remote, screenshots, where an unset optional becomes null and an empty list becomes
 * []. A transaction status is a bare string unless it failed, when it becomes a one-key object
 * that holds the message. String escaping is checked by writing varied text through the name
 * field.
 */
#include <gtest/gtest.h>

#include "libvorel/types.h"

namespace vorel {
namespace {

// Sets only id, name, provider and remote, so the expected JSON shows the default of every other
// field: empty strings, false, a null icon_url and an empty screenshots array.
Package steam() {
    Package package;
    package.id = "com.valvesoftware.Steam";
    package.name = "Steam";
    package.provider = Provider::Flatpak;
    package.remote = "flathub";
    return package;
}

// The expected text has no whitespace between tokens, so an added space or a reordered key fails
// this comparison.
TEST(JsonWriter, WritesThePackageExampleByteForByte) {
    EXPECT_EQ(to_json(steam()),
              R"({"id":"com.valvesoftware.Steam","name":"Steam","version":"","description":"",)"
              R"("provider":"Flatpak","installed":false,"icon_url":null,"remote":"flathub",)"
              R"("screenshots":[]})");
}

TEST(JsonWriter, WritesTheTransactionExampleByteForByte) {
    Transaction transaction;
    transaction.id = "00000000-0000-4000-8000-000000000000";
    transaction.transaction_type = TransactionType::Install;
    transaction.status = TransactionStatus::running();
    transaction.progress = 42;
    transaction.package_id = "com.valvesoftware.Steam";
    transaction.provider = Provider::Flatpak;
    EXPECT_EQ(to_json(transaction),
              R"({"id":"00000000-0000-4000-8000-000000000000","transaction_type":"Install",)"
              R"("status":"Running","progress":42,"package_id":"com.valvesoftware.Steam",)"
              R"("provider":"Flatpak"})");
    // The same record is reused with four fields changed, which shows a failed status switching
    // from a string to the object {"Failed": message} while id and package_id are written as
    // before.
    transaction.status = TransactionStatus::failed("Cancelled");
    transaction.progress = 100;
    transaction.transaction_type = TransactionType::Update;
    transaction.provider = Provider::AppImage;
    EXPECT_EQ(to_json(transaction),
              R"({"id":"00000000-0000-4000-8000-000000000000","transaction_type":"Update",)"
              R"("status":{"Failed":"Cancelled"},"progress":100,"package_id":)"
              R"("com.valvesoftware.Steam","provider":"AppImage"})");
}

TEST(JsonWriter, WritesEnumerationsAndStatuses) {
    struct Case {
        std::string written;
        std::string expected;
    };
    // Each row pairs the writer's output for one value with its expected text; a failed status
    // with an empty message still takes the object form, and quotes inside the message are escaped
    // with backslashes.
    const Case cases[] = {
        {to_json(Provider::Flatpak), R"("Flatpak")"},
        {to_json(Provider::Distrobox), R"("Distrobox")"},
        {to_json(Provider::Lutris), R"("Lutris")"},
        {to_json(Provider::AppImage), R"("AppImage")"},
        {to_json(TransactionType::Install), R"("Install")"},
        {to_json(TransactionType::Remove), R"("Remove")"},
        {to_json(TransactionType::Update), R"("Update")"},
        {to_json(TransactionStatus::pending()), R"("Pending")"},
        {to_json(TransactionStatus::running()), R"("Running")"},
        {to_json(TransactionStatus::success()), R"("Success")"},
        {to_json(TransactionStatus::failed("")), R"({"Failed":""})"},
        {to_json(TransactionStatus::failed("Provider error: \"x\"")),
         R"({"Failed":"Provider error: \"x\""})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.written, c.expected);
    }
}

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
    struct Case {
        std::string name;
        std::string expected;  // the JSON string as written
    };
    const Case cases[] = {
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"line\nfeed", R"("line\nfeed")"},
        {"\b\f\r\t", R"("\b\f\r\t")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x01\x1f\x1b", R"("\u0001\u001f\u001b")"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"slash / and del \x7f", "\"slash / and del \x7f\""},
        // Bytes that are not UTF-8 pass through unchanged rather than failing the write.
        {"bad \xff\xfe \xc3", "\"bad \xff\xfe \xc3\""},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        Package package;
        package.name = c.name;
        const std::string json = to_json(package);
        // Only the name field is checked, found between its neighbouring commas, so the defaults
        // of the other fields do not affect these rows; the whole JSON is printed on a mismatch.
        const std::string expected_part = ",\"name\":" + c.expected + ",";
        EXPECT_NE(json.find(expected_part), std::string::npos) << json;
    }
}

TEST(JsonWriter, WritesListsAndOptionalFields) {
    // An empty vector writes as [] with nothing between the brackets.
    EXPECT_EQ(to_json(std::vector<Package>{}), "[]");
    Package first;
    first.id = "a";
    first.provider = Provider::Distrobox;
    first.installed = true;
    first.icon_url = "local:icon";
    first.screenshots = {"https://x/1.png", "https://x/2.png"};
    // second keeps its defaults, and the expected text shows its provider as Flatpak, so Flatpak
    // is the default provider.
    Package second;
    second.id = "b";
    // Elements are joined by a bare comma; remote is null in both because neither sets it, while
    // first's icon_url and screenshots appear as a string and an array.
    EXPECT_EQ(to_json(std::vector<Package>{first, second}),
              R"([{"id":"a","name":"","version":"","description":"","provider":"Distrobox",)"
              R"("installed":true,"icon_url":"local:icon","remote":null,)"
              R"("screenshots":["https://x/1.png","https://x/2.png"]},)"
              R"({"id":"b","name":"","version":"","description":"","provider":"Flatpak",)"
              R"("installed":false,"icon_url":null,"remote":null,"screenshots":[]}])");
}

}  // namespace
}  // namespace vorel
