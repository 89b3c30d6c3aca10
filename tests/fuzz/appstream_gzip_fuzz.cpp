// The gzip side of the AppStream collection reader. The first input byte picks the form:
//  - even: the rest is taken as gzip data as it stands (corrupt headers, members, trailers);
//  - odd: the rest is a document that is compressed here, as one or two members, possibly cut
//    short or followed by other bytes, so that the mutations reach the XML behind the inflater.
// Checked: the inflater fed in pieces of any size gives what gunzip gives, and reading the
// compressed file gives what parsing the decompressed whole gives.
#include <fuzzer/FuzzedDataProvider.h>
#include <zlib.h>

#include "fuzz_support.h"
#include "libvorel/appstream_collection.h"
#include "libvorel/gzip_inflater.h"

namespace {

std::string gzip(std::string_view data, int level) {
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::abort();
    }
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) {
        std::abort();
    }
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Settings come off the end of the input (as FuzzedDataProvider takes integers), so that the
// document itself starts at the front and seeds can be plain collections behind one byte.
std::string compressed_form(FuzzedDataProvider& in) {
    const int level = in.ConsumeIntegralInRange(0, 9);
    const bool two_members = in.ConsumeBool();
    const int cut = in.ConsumeIntegralInRange(-8, 8);  // < 0: cut so many bytes off the end
    static constexpr std::string_view kTrailers[] = {"", "", "\0", "x", "\x1f", "\x1f\x8b\x08"};
    const std::string_view trailer = in.PickValueInArray(kTrailers);
    const std::string document = in.ConsumeRemainingBytesAsString();
    std::string out;
    if (two_members) {
        const std::size_t half = document.size() / 2;
        out = gzip(std::string_view(document).substr(0, half), level) +
              gzip(std::string_view(document).substr(half), level);
    } else {
        out = gzip(document, level);
    }
    if (cut < 0) {
        out.resize(out.size() - std::min<std::size_t>(out.size(), static_cast<std::size_t>(-cut)));
    }
    out += trailer;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool compress_here = (data[0] & 1) != 0;
    FuzzedDataProvider in(data + 1, size - 1);
    const std::size_t piece = 1 + in.ConsumeIntegralInRange<std::size_t>(0, 64);
    const std::string compressed =
        compress_here ? compressed_form(in) : in.ConsumeRemainingBytesAsString();

    const std::optional<std::string> whole = vorel::gunzip(compressed);

    vorel::GzipInflater inflater;
    std::string pieced;
    auto status = vorel::GzipInflater::Status::More;
    for (std::size_t at = 0; at < compressed.size() && status == vorel::GzipInflater::Status::More;
         at += piece) {
        status = inflater.feed(std::string_view(compressed).substr(at, piece),
                               [&](std::string_view out) {
                                   pieced.append(out);
                                   return true;
                               });
    }
    if (status == vorel::GzipInflater::Status::More) {
        status = inflater.finish();
    }
    VOREL_FUZZ_CHECK(status != vorel::GzipInflater::Status::More);
    VOREL_FUZZ_CHECK(status != vorel::GzipInflater::Status::Stopped);
    VOREL_FUZZ_CHECK((status == vorel::GzipInflater::Status::End) == whole.has_value());
    if (whole) {
        VOREL_FUZZ_CHECK(pieced == *whole);
    }

    const auto file = vorel::fuzz::scratch_dir() / "appstream.xml.gz";
    vorel::fuzz::write_file(file, compressed);
    const auto read = vorel::appstream::read_collection(file, vorel::appstream::Compression::Gzip);
    if (!whole) {
        VOREL_FUZZ_CHECK(!read.has_value());
        return 0;
    }
    std::string buffer = *whole;
    const auto parsed = vorel::appstream::parse_collection(buffer);
    VOREL_FUZZ_CHECK(read.has_value() == parsed.has_value());
    if (parsed) {
        VOREL_FUZZ_CHECK(*read == *parsed);
    }
    return 0;
}
