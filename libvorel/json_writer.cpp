// The compact JSON form of the records. A small writer of our own rather than a JSON library:
// the key order is fixed, and bytes that are not valid UTF-8 must pass through unchanged instead of
// making the write fail.
#include "libvorel/types.h"

namespace vorel {
namespace {

void append_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[byte >> 4]);
                    out.push_back(kHex[byte & 0x0f]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

void append_optional(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        append_string(out, *text);
    } else {
        out += "null";
    }
}

std::string_view type_name(TransactionType type) {
    switch (type) {
        case TransactionType::Install:
            return "Install";
        case TransactionType::Remove:
            return "Remove";
        case TransactionType::Update:
            return "Update";
    }
    return "Install";
}

void append_status(std::string& out, const TransactionStatus& status) {
    switch (status.state) {
        case TransactionStatus::State::Pending:
            out += "\"Pending\"";
            return;
        case TransactionStatus::State::Running:
            out += "\"Running\"";
            return;
        case TransactionStatus::State::Success:
            out += "\"Success\"";
            return;
        case TransactionStatus::State::Failed:
            out += "{\"Failed\":";
            append_string(out, status.message);
            out.push_back('}');
            return;
    }
}

void append_package(std::string& out, const Package& package) {
    out += "{\"id\":";
    append_string(out, package.id);
    out += ",\"name\":";
    append_string(out, package.name);
    out += ",\"version\":";
    append_string(out, package.version);
    out += ",\"description\":";
    append_string(out, package.description);
    out += ",\"provider\":";
    append_string(out, provider_name(package.provider));
    out += ",\"installed\":";
    out += package.installed ? "true" : "false";
    out += ",\"icon_url\":";
    append_optional(out, package.icon_url);
    out += ",\"remote\":";
    append_optional(out, package.remote);
    out += ",\"screenshots\":[";
    for (std::size_t i = 0; i < package.screenshots.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        append_string(out, package.screenshots[i]);
    }
    out += "]}";
}

}  // namespace

std::string to_json(Provider provider) {
    std::string out;
    append_string(out, provider_name(provider));
    return out;
}

std::string to_json(TransactionType type) {
    std::string out;
    append_string(out, type_name(type));
    return out;
}

std::string to_json(const TransactionStatus& status) {
    std::string out;
    append_status(out, status);
    return out;
}

std::string to_json(const Package& package) {
    std::string out;
    append_package(out, package);
    return out;
}

std::string to_json(const std::vector<Package>& packages) {
    std::string out = "[";
    for (std::size_t i = 0; i < packages.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        append_package(out, packages[i]);
    }
    out.push_back(']');
    return out;
}

std::string to_json(const Transaction& transaction) {
    std::string out = "{\"id\":";
    append_string(out, transaction.id);
    out += ",\"transaction_type\":";
    append_string(out, type_name(transaction.transaction_type));
    out += ",\"status\":";
    append_status(out, transaction.status);
    out += ",\"progress\":";
    out += std::to_string(static_cast<unsigned>(transaction.progress));
    out += ",\"package_id\":";
    append_string(out, transaction.package_id);
    out += ",\"provider\":";
    append_string(out, provider_name(transaction.provider));
    out.push_back('}');
    return out;
}

}  // namespace vorel
