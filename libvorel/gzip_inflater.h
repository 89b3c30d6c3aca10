#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vorel {

// Decompresses gzip data piece by piece, as `gzip -dc` does: members that follow one another are
// decompressed in turn, and bytes after a complete member that do not start another member are
// ignored. Memory use stays small whatever the size of the data.
class GzipInflater {
public:
    // Receives each decompressed piece; returns false to stop early.
    using Sink = std::function<bool(std::string_view)>;
    enum class Status { More, End, Stopped, Error };

    GzipInflater();
    ~GzipInflater();
    GzipInflater(const GzipInflater&) = delete;
    GzipInflater& operator=(const GzipInflater&) = delete;

    // Decompresses `compressed`, the next piece of the data. More: the data is not complete yet;
    // End: the data is complete (further input is ignored); Stopped: the sink asked to stop;
    // Error: the data is corrupt. Feeding after Stopped or Error returns the same again.
    Status feed(std::string_view compressed, const Sink& sink);

    // Call when no more input follows: End when the data ended with a complete member, Error when
    // it was truncated or corrupt, Stopped when the sink stopped.
    Status finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The whole decompressed content; none when the data is corrupt or truncated.
std::optional<std::string> gunzip(std::string_view compressed);

}  // namespace vorel
