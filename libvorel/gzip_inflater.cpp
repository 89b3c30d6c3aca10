#include "libvorel/gzip_inflater.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

namespace vorel {

struct GzipInflater::State {
    z_stream zs{};
    bool initialised = false;
    Status status = Status::More;
    // After a member ended: the first bytes that follow decide whether another member starts.
    bool between_members = false;
    std::optional<char> carried;  // a lone byte that may begin the next member
    std::vector<char> out = std::vector<char>(256 * 1024);

    ~State() {
        if (initialised) {
            inflateEnd(&zs);
        }
    }
};

GzipInflater::GzipInflater() : state_(std::make_unique<State>()) {
    state_->initialised = inflateInit2(&state_->zs, 15 + 16) == Z_OK;
    if (!state_->initialised) {
        state_->status = Status::Error;
    }
}

GzipInflater::~GzipInflater() = default;

GzipInflater::Status GzipInflater::feed(std::string_view compressed, const Sink& sink) {
    State& s = *state_;
    if (s.status != Status::More) {
        return s.status;
    }
    std::string joined;  // only when a byte was carried over a member boundary
    for (;;) {
        if (s.between_members) {
            if (s.carried) {
                joined.reserve(compressed.size() + 1);
                joined.push_back(*s.carried);
                joined.append(compressed.begin(), compressed.end());
                s.carried.reset();
                compressed = joined;
            }
            if (compressed.size() < 2) {
                if (!compressed.empty()) {
                    s.carried = compressed.front();
                }
                return Status::More;
            }
            if (static_cast<unsigned char>(compressed[0]) != 0x1f ||
                static_cast<unsigned char>(compressed[1]) != 0x8b) {
                return s.status = Status::End;
            }
            if (inflateReset(&s.zs) != Z_OK) {
                return s.status = Status::Error;
            }
            s.between_members = false;
        }
        bool member_ended = false;
        while (!compressed.empty() && !member_ended) {
            const auto chunk = std::min<std::size_t>(compressed.size(), UINT_MAX);
            s.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
            s.zs.avail_in = static_cast<uInt>(chunk);
            for (;;) {
                s.zs.next_out = reinterpret_cast<Bytef*>(s.out.data());
                s.zs.avail_out = static_cast<uInt>(s.out.size());
                const int ret = inflate(&s.zs, Z_NO_FLUSH);
                const std::size_t produced = s.out.size() - s.zs.avail_out;
                if (produced > 0 && !sink(std::string_view(s.out.data(), produced))) {
                    return s.status = Status::Stopped;
                }
                if (ret == Z_STREAM_END) {
                    member_ended = true;
                    break;
                }
                if (ret == Z_BUF_ERROR ||
                    (ret == Z_OK && s.zs.avail_in == 0 && s.zs.avail_out != 0)) {
                    break;  // this piece is used up
                }
                if (ret != Z_OK) {
                    return s.status = Status::Error;
                }
            }
            compressed.remove_prefix(chunk - s.zs.avail_in);
        }
        if (!member_ended) {
            return Status::More;
        }
        s.between_members = true;
    }
}

GzipInflater::Status GzipInflater::finish() {
    State& s = *state_;
    if (s.status == Status::More) {
        s.status = s.between_members ? Status::End : Status::Error;
    }
    return s.status;
}

std::optional<std::string> gunzip(std::string_view compressed) {
    std::string out;
    GzipInflater inflater;
    inflater.feed(compressed, [&](std::string_view piece) {
        out.append(piece);
        return true;
    });
    if (inflater.finish() != GzipInflater::Status::End) {
        return std::nullopt;
    }
    return out;
}

}  // namespace vorel
